/*
 * Sets up what a schneemodellklasse needs to run in a test and drives it step by step. SnowSection
 * renders the control file's text, and the SnowTestBasin constructor fills the grids and enters
 * them in the registry. Build then writes the file and creates the model, after which Force sets
 * the weather of a step and Step runs it. The registry holds pointers to the basin's matrices, so
 * a value written through At or Grid changes the registered grid itself. Model and Step need an
 * earlier Build, because the model pointer is null until then.
 */
#pragma once

#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/zone_table.h"
#include "surface/snow_evaporation_cells.h"
#include "surface/snow_model.h"
#include "support/temp_dir.h"

// A 3 x 4 basin of two zones (columns 1-2 and 3-4, cell (3, 4) outside) on
// a slope toward the south-west, with every grid the snow model looks up
// registered by the test in a registry of its own, and the snow model
// built from a control file written by the test.

namespace tavrin::test {

// The values of the section after the switch, one line each, in order.
struct SnowSection {
  int method = 1;
  double minutes = 60;
  // Kept as strings and written out verbatim, so a test can also put text here that is not a
  // number.
  std::string transzone = "1", T0R = "0", T0 = "0", CWH = "0.1", CRFR = "0.5", C0 = "4", C1 = "1", C2 = "0.5",
              z0 = "0.01", RMFMIN = "1", RMFMAX = "3", albedoMin = "0.45", albedoMax = "0.9";
  int readSwitch = 0;
  std::string extendedFirstLine = "snowtemp.bin";
  std::string maxDepositionSlope = "55", maxDepositionFactor = "1", minSlideSlope = "30", slideMassFrac = "0.1",
              lwin = "1", lwout = "1";
  bool withExtendedLines = true;
  std::string statisticCode = "0";  // write code of every statistics line

  std::string Text() const {
    std::ostringstream t;
    // Seventeen digits let a fractional time step come back from the file as the same double; the
    // stream then returns to its default precision.
    t << "[other]\n0\n\n[snow_model]\n1 flow control parameter for snow\n"
      << std::setprecision(17) << minutes << std::setprecision(6) << " time interval for snow\n";
    t << method << " method\n";
    // The order of this list is the order of the lines in the file, as the words behind the values
    // are the same for all.
    for (const std::string* v : {&transzone, &T0R, &T0, &CWH, &CRFR, &C0, &C1, &C2, &z0, &RMFMIN, &RMFMAX, &albedoMin,
                                 &albedoMax})
      t << *v << " value\n";
    t << "rain.bin\n0\nrain.txt 0\nsnow.bin\n0\nsnow.txt 0\ndays.bin\n0\ndays.txt 0\nage.bin\n0\nage.txt 0\n"
         "albedo.txt 0\noutflow.bin\n0\noutflow.txt 0\nmelt.bin\n0\nmelt.txt 0\nsolid.bin\n0\nliquid.bin\n0\n"
         "storage.txt 0\ntotal.bin\n0\n"
      << readSwitch << " readgrid\n";
    // Methods 1 to 4 end at the readgrid line; clearing withExtendedLines gives a higher method
    // the same short section.
    if (method > 4 && withExtendedLines) {
      t << extendedFirstLine << "\n0\nsnowtemp.txt 0\nsurftemp.bin\n0\nsurftemp.txt 0\ninput.bin\n0\ninput.txt 0\n"
        << "mobile.bin\n0\nmobile.txt 0\ndeposition.bin\n0\ndeposition.txt 0\n";
      for (const std::string* v : {&maxDepositionSlope, &maxDepositionFactor, &minSlideSlope, &slideMassFrac, &lwin,
                                   &lwout})
        t << *v << " bound\n";
    }
    std::string text = t.str();
    // Offset 5 is the digit behind ".txt ". Searching on from at + 1 ends the loop even when the
    // code is again "0", and the switches below the .bin names stay untouched.
    for (std::size_t at = text.find(".txt 0\n"); at != std::string::npos; at = text.find(".txt 0\n", at + 1))
      text.replace(at + 5, 1, statisticCode);
    return text;
  }
};

class SnowTestBasin {
 public:
  static constexpr int kRows = 3;
  static constexpr int kColumns = 4;
  static constexpr double kNodata = -9999.0;

  explicit SnowTestBasin(const TempDir& dir, std::string controlName = "run.ctl_0.$$$") : dir_(dir) {
    zones_.zoneCount = 2;
    zones_.largestCode = 2;
    // Zones are counted from 1, so entry 0 is only a placeholder, as is row 0 of the spans below.
    zones_.entries.resize(3);
    zones_.entries[1].code = 1;
    zones_.entries[2].code = 2;
    zones_.codeToPosition = {0, 1, 2};
    zones_.rowSpans.assign(kRows + 1, RowSpan{1, kColumns});
    zones_.rowSpans[0] = RowSpan{};
    settings_ = SettingsOfTestGrid(kRows, kColumns, 100.0, kNodata, zones_, registry_, dir.File(controlName));
    settings_.latitude = 47.0;
    settings_.longitude = 11.0;
    settings_.referenceMeridian = 15.0;
    settings_.initialStateDirectory = dir.Path().string() + "/";
    settings_.defaultOutputDirectory = dir.Path().string() + "/";
    controlName_ = controlName;

    Grid("[zone_grid]", 1.0);
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kColumns; ++j) At("[zone_grid]")[i][j] = j <= 2 ? 1.0 : 2.0;
    }
    // The row spans still cover this cell, so only its nodata value marks it as outside. It has to
    // be set before the copy to zonegrid_soilmodel, which takes over the same gap.
    At("[zone_grid]")[3][4] = kNodata;
    Grid("[elevation_model]", 0.0);
    Grid("slope_angle", 0.0);
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kColumns; ++j) {
        At("[elevation_model]")[i][j] = 2000.0 - 150.0 * i - 40.0 * j;
        // A chessboard of slopes on both sides of the default minSlideSlope of 30: cell (1, 1)
        // gets 38, cell (1, 2) gets 20.
        At("slope_angle")[i][j] = (i + j) % 2 == 0 ? 38.0 : 20.0;
      }
    }
    Grid("zonegrid_soilmodel", 0.0);
    CopyGrid("[zone_grid]", "zonegrid_soilmodel");
    for (const char* name : {"albedo", "landuse1", "temperature", "temperature_night", "precipitation", "wind_speed",
                             "vapor_pressure", "deposition_index", "cloudiness", "air_humidity",
                             "AspectCorrectedGlobalRadiation", "snow_evaporation", "pot_transpiration0",
                             "pot_transpiration1", "potential_InterceptionEvap0", "potential_InterceptionEvap1",
                             "potential_evaporation"})
      Grid(name, 0.0);
    // The four fractions add up to one: 0.4 + 0.1 + 0.1 + 0.4.
    for (int k = 1; k <= 4; ++k) Grid("slidefraction" + std::to_string(k), k == 1 || k == 4 ? 0.4 : 0.1);
    // Already registered by the loop above, so this call only replaces the zeros.
    Grid("deposition_index", 0.5);
    Grid("landuse1", 1.0);
  }

  // Registers (or refills) a grid of the test.
  Matrix& Grid(const std::string& name, double value) {
    auto [it, added] = grids_.try_emplace(name);
    // Only a new name takes a registry record. A later call refills the same matrix, so pointers
    // to it stay valid.
    if (added) {
      it->second = memory_.matrix(1, kRows, 1, kColumns);
      GridRecord& record = registry_[registry_.FirstFreeRecord()];
      record.internalName = name;
      record.fileName = name;
      record.grid = &it->second;
    }
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) it->second[i][j] = value;
    return it->second;
  }
  // Unlike Grid, this creates nothing: an unknown name throws std::out_of_range.
  Matrix& At(const std::string& name) { return grids_.at(name); }
  void CopyGrid(const std::string& from, const std::string& to) {
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) At(to)[i][j] = At(from)[i][j];
  }
  // A grid the snow model registered.
  Matrix& Own(const std::string& name) {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (registry_[index].internalName == name) return *registry_[index].grid;
    }
    throw std::runtime_error("grid not registered: " + name);
  }
  // The stack of a grid the snow model registered.
  Matrix3D& OwnStack(const std::string& name) {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      // A record of this name without a stack is passed over, so the pointer returned through is
      // not null.
      if (registry_[index].internalName == name && registry_[index].stack != nullptr) return *registry_[index].stack;
    }
    throw std::runtime_error("stack not registered: " + name);
  }
  bool Registered(const std::string& name) const {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      // Stops at the first unnamed record, which relies on the registry being filled without gaps.
      if (!registry_[index].IsNamed()) return false;
      if (registry_[index].internalName == name) return true;
    }
    return false;
  }

  // The snow section and further sections behind it.
  void Build(const SnowSection& section, const std::string& furtherSections = "") {
    // The file is written under the name whose path the constructor put into the settings, and
    // before the model is created.
    dir_.Write(controlName_, section.Text() + furtherSections);
    model_ = std::make_unique<schneemodellklasse>(&log_, statistics_, 200, settings_);
  }
  schneemodellklasse& Model() { return *model_; }

  bool InDomain(int i, int j) { return At("[zone_grid]")[i][j] != kNodata; }

  // The forcing of step k: a swing through melt and frost, with showers.
  void Force(int k) {
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kColumns; ++j) {
        // One swing takes about 17 steps. On the diagonal it runs between -15 and 3 degrees, and
        // the cell term shifts that by -2.4 at (1, 4) up to +1.6 at (3, 1).
        const double t = -6.0 + 9.0 * std::sin(0.37 * k) + 0.8 * (i - j);
        At("temperature")[i][j] = t;
        At("temperature_night")[i][j] = t - 4.0;
        // Every third step is wet everywhere (8 to 10 by row), other odd steps bring 0.8 to 3.2 by
        // column, and the rest are dry: k = 3 is heavy, 4 dry, 5 light.
        At("precipitation")[i][j] = k % 3 == 0 ? 7.0 + i : (k % 2 == 1 ? 0.8 * j : 0.0);
        At("wind_speed")[i][j] = 1.0 + 0.5 * j;
        At("vapor_pressure")[i][j] = 4.0 + 0.2 * i;
        At("air_humidity")[i][j] = 0.55 + 0.1 * i;
        At("cloudiness")[i][j] = 0.1 * ((k + j) % 8);
        // A sum over the step, so it grows with the step's length: 40 to 200 for an hour, 24 times
        // that for a day.
        At("AspectCorrectedGlobalRadiation")[i][j] = 40.0 * (1 + k % 5) * section_minutes_ / 60.0;
        At("albedo")[i][j] = 0.2;
        At("snow_evaporation")[i][j] = 0.0;
        for (const char* p : {"pot_transpiration0", "pot_transpiration1", "potential_evaporation"})
          At(p)[i][j] = 0.02 * section_minutes_ / 60.0;
      }
    }
  }
  // Scales only the sums set by Force. It is independent of SnowSection::minutes, so a test with
  // other than hourly steps sets both.
  void SetStepMinutes(int minutes) { section_minutes_ = minutes; }

  // The evapotranspiration module's snow evaporation, then the snow step.
  void Step(const ModelDate& date) {
    snow::SnowEvaporationGrids g;
    g.zoneGrid = &At("[zone_grid]");
    g.rowSpans = &zones_.rowSpans;
    g.rows = kRows;
    g.columns = kColumns;
    g.nodata = kNodata;
    g.layers = 1;
    g.potentialTranspiration = {&At("pot_transpiration0"), &At("pot_transpiration1")};
    g.potentialInterception = {&At("potential_InterceptionEvap0"), &At("potential_InterceptionEvap1")};
    g.potentialEvaporation = &At("potential_evaporation");
    g.snowEvaporation = &At("snow_evaporation");
    // The single layer has index 1 here, hence the null entry in front.
    g.landuse = {nullptr, &At("landuse1")};
    g.solidSnow = model_->GetSolidSnowStorage();
    // The basin does not register this grid itself. Without the check, Own would throw in a run
    // without glaciers.
    if (Registered("SnowEvaporation_onGlacier")) {
      g.glacierShare = &Own("GlacierizedCells");
      g.glacierSnowEvaporation = &Own("SnowEvaporation_onGlacier");
      g.glacierSolidSnow = &Own("SolidSnowStorage_onGlacier");
    }
    // Runs before the model's step, so the evaporation is worked out from the solid snow the
    // previous step left.
    snow::SnowEvaporationCells(g, model_->GetSnowMethod(), &log_, nullptr, nullptr);
    model_->RunTimeStep(date);
  }

  std::string Console() const { return console_.str(); }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  SubModelSettings& Settings() { return settings_; }
  DiagnosticLog& Log() { return log_; }

 private:
  // Only a reference: the directory must outlive the basin. It is declared ahead of the log, whose
  // initializer already uses it, as it does the console stream.
  const TempDir& dir_;
  std::string controlName_;
  memory_handling memory_;
  std::ostringstream console_;
  // The object's address in the name keeps the logs of basins living side by side in one directory
  // apart.
  DiagnosticLog log_{dir_.File("diag_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".xml"), 4,
                     console_};
  GridRegistry registry_;
  ZoneTable zones_;
  SubModelSettings settings_;
  StatisticsTable statistics_;
  // The registry stores addresses of these matrices; a std::map does not move its elements when
  // others are added.
  std::map<std::string, Matrix> grids_;
  int section_minutes_ = 60;
  // Declared last and so destroyed first, while the log, registry and grids it was given are still
  // there.
  std::unique_ptr<schneemodellklasse> model_;
};

// Glacier 5 on the three cells of column 1 and glacier 8 on (1, 3), (1, 4).
inline void PlaceDynamicGlaciers(SnowTestBasin& basin) {
  Matrix& fractions = basin.Grid("GlacierizedCells", 0.0);
  Matrix& codes = basin.Grid("GlacierCodes", SnowTestBasin::kNodata);
  for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
    // Cell (3, 1) is only partly ice-covered, so glacier 5 has both full and mixed cells.
    fractions[i][1] = i == 3 ? 0.6 : 1.0;
    codes[i][1] = 5.0;
  }
  fractions[1][3] = fractions[1][4] = 1.0;
  codes[1][3] = codes[1][4] = 8.0;
  basin.Grid("global_radiation", 150.0);
}

// The date of step k: hourly steps from 1 January 2020, 1 h, or daily steps at 24 h.
inline ModelDate DateOfStep(int k, int minutes) {
  // Each month counts 28 days, which keeps every date valid: k = 27 is 28 January and k = 28 is 1
  // February. After 336 daily steps the dates repeat, as the year stays 2020.
  if (minutes >= 1440) return ModelDate{24, 1 + k % 28, 1 + (k / 28) % 12, 2020};
  // Hours run from 1 to 24, not from 0: k = 23 is hour 24 of 1 January, k = 24 is hour 1 of 2
  // January.
  const int hour = 1 + k % 24;
  const int day = 1 + (k / 24) % 28;
  return ModelDate{hour, day, 1 + (k / (24 * 28)) % 12, 2020};
}

}  // namespace tavrin::test
