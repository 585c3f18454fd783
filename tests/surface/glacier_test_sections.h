/*
 * Turns plain fields into the text of two control-file sections, so that a test changes the value
 * it is about and keeps the defaults for the rest. Text() starts each section with a blank line,
 * which lets sections be appended to one another. The order of the written lines is the contract
 * with the reader: a new value needs its place in Text() as well as a field.
 */
#pragma once

#include <sstream>
#include <string>

// The control-file sections [ice_firn] and [permafrost] of the glacier
// tests, one value per line in the order the snow model reads them.

namespace tavrin::test {

struct IceFirnSection {
  int method = 2;
  // Kept as strings so that they reach the file exactly as typed; a test can also put in text that
  // is no number.
  std::string DDFice = "6", DDFfirn = "4", DDFsnow = "3", MF = "2", AiceMin = "0.01", AiceMax = "0.02",
              AsnowMin = "0.005", AsnowMax = "0.01", kice = "10", kfirn = "20", ksnow = "5", Qice = "0.5",
              Qfirn = "0.25", Qsnow = "0.125";
  std::string totalStatistic = "qglac.txt";
  int statisticCode = 2001;
  // Dynamic methods 11..13.
  int readGrids = 0;
  std::string firnLine = "3 2800 2";
  std::string evaluationLine = "30 9";
  std::string scalingLine = "28.5 1.375 3 2";
  std::string debrisScaling = "1";

  std::string Text() const {
    std::ostringstream t;
    t << "\n[ice_firn]\n" << method << " Glacier-Method for glaciers\n";
    // This list, not the order of the fields, decides the order of the value lines.
    for (const std::string* v : {&DDFice, &DDFfirn, &DDFsnow, &MF, &AiceMin, &AiceMax, &AsnowMin, &AsnowMax, &kice,
                                 &kfirn, &ksnow, &Qice, &Qfirn, &Qsnow})
      t << *v << " value\n";
    t << "firnmelt.asc\n0 write code\nqfirn.txt " << statisticCode << "\nicemelt.asc\n0 write code\nqice.txt "
      << statisticCode << "\n" << totalStatistic << " " << statisticCode << "\n";
    // The default method 2 ends after the total statistic line; 11 adds the grids, scaling and
    // statistics below.
    if (method > 10) {
      t << "qsnowglac.txt " << statisticCode << "\n" << readGrids << " read grid\n" << firnLine << " firn\n"
        << evaluationLine << " evaluation day\n" << scalingLine << " scaling\nfirn.stack\n0 write code\nfirn.txt "
        << statisticCode << "\nmb.asc\n0 write\nmbold.asc\n0 write\nmb1.txt " << statisticCode << "\nmb2.txt "
        << statisticCode << "\n" << debrisScaling << " debris scaling\nsnowfree.txt " << statisticCode << "\n";
      for (const char* name : {"gsolid", "gliquid", "gtotal", "gmelt", "gsurftemp", "gsnowtemp", "gevap"})
        t << name << ".asc\n0 write code\n";
    }
    return t.str();
  }
};

struct PermafrostSection {
  int method = 1;
  std::string minSnowAgeRefreeze = "5";
  std::string maxSweSnowFree = "10";

  std::string Text() const {
    std::ostringstream t;
    t << "\n[permafrost]\n" << method << " Permafrost-Method for\n" << minSnowAgeRefreeze << " Min_Snow_Age_Refreeze\n"
      << maxSweSnowFree << " Max_SWE_SnowFree\nthaw.txt 2001\n1e-7 reduced k_sat (in m/s)\n";
    return t.str();
  }
};

}  // namespace tavrin::test
