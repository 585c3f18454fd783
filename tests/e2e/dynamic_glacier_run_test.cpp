// A copy of the example basin whose glacier is dynamic (Glacier-Method 12,
// fractions GlacierizedCells and codes GlacierCodes) over two years of
// synthetic station data written here: on 30 September of each year the
// firn moves down a level and the glacier takes the area of its new volume
// by the volume-area relation. Two evaluations (a leap year between them)
// suffice for a yearly update, a volume that falls from one year to the next
// and an area that starts where the previous update left it. Silting-up refuses dynamic glaciers and is
// switched off. Run in this process on 1 and on 8 threads.

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "application/entry_point.h"
#include "e2e/basin_files.h"
#include "support/statistics_rows.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr double kVAscaling = 28.5;
constexpr double kVAexponent = 1.375;
constexpr int kYears = 2;
constexpr char kUpdateMessage[] = "glaciers changed, updating glaicerlist now...";

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The glacier of the static map as glacier 7, fully covered.
void WriteDynamicGlacierGrids(const fs::path& basin) {
  std::istringstream in(FileText(basin / "ice_firn.asc"));
  std::ostringstream fractions, codes;
  std::string line;
  for (int k = 0; k < 6 && std::getline(in, line); ++k) {
    fractions << line << "\n";
    codes << line << "\n";
  }
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    std::string cell;
    bool first = true;
    while (cells >> cell) {
      const char* space = first ? "" : " ";
      first = false;
      const bool nodata = cell == "-9999";
      const bool glacier = !nodata && cell != "0";
      fractions << space << (nodata ? "-9999" : (glacier ? "1" : "0"));
      codes << space << (glacier ? "7" : "-9999");
    }
    fractions << "\n";
    codes << "\n";
  }
  WriteText(basin / "GlacierizedCells.asc", fractions.str());
  WriteText(basin / "GlacierCodes.asc", codes.str());
}

// kYears years of daily records from 2019: the example year's records, and
// for 2020 with 29 February repeating the 28th.
void WriteYearsOfStations(const fs::path& basin) {
  for (const fs::directory_entry& entry : fs::directory_iterator(basin / "meteo")) {
    std::istringstream in(FileText(entry.path()));
    std::string header, line;
    for (int k = 0; k < 5 && std::getline(in, line); ++k) header += line + "\n";
    std::vector<std::string> records;  // the values behind the date
    std::string end;
    while (std::getline(in, line)) {
      if (line.rfind("2019\t", 0) != 0) {
        end = line;
        continue;
      }
      records.push_back(line);
    }
    std::string text = header;
    for (int year = 2019; year < 2019 + kYears; ++year) {
      for (const std::string& record : records) {
        std::string row = std::to_string(year) + record.substr(4);
        text += row + "\n";
        if (year == 2020 && record.rfind("2019\t2\t28\t", 0) == 0) {
          Replace(row, "\t2\t28\t", "\t2\t29\t");
          text += row + "\n";
        }
      }
    }
    WriteText(entry.path(), text + end + "\n");
  }
}

const char kDynamicSection[] = R"([ice_firn]
12 Glacier-Method for the snow model: 12 = dynamic glacier, t-index with radiation
6.0 DDFice  for the snow model
4.0 DDFfirn for the snow model
3.0 DDFsnow for the snow model
1.5 MF  for the snow model
0.0004 Aice_min for the snow model
0.0008 Aice_max for the snow model
0.0002 Asnow_min for the snow model
0.0005 Asnow_max for the snow model
10 kice_els for the snow model
20 kfirn_els of the snow model
5 ksnow_els for the snow model
0 initial Qice_els for the snow model
0 initial Qfirn_els of the snow model
0 initial Qsnow_els for the snow model
firnmelt.asc  name of the firn grid for the snow model
0 write code for firn grid for the snow model
qfirn.stat 2001  name of the qfirn-statistic-file for the snow model
icemelt.asc  name of the ice grid for the snow model
0 write code for ice grid for the snow model
qice.stat 2001  name of the qice-statistic-file for the snow model
qglac.stat 2001  name of the qglac-statistic-file for the snow model
qsnowglac.stat 2001  name of the qSnowOnGlac-statistic-file for
0 read grid parameter for glacier model
3 1000 20  firn_levels, firn_base, deltafirnper100m: about 20 m of firn per level
30 9  GMBEvalDay, GMBEvalMonth
28.5 1.375 3 2  VAscaling, VAexponent, numElevBands, extraWeightFactorBand0
firn.stack  name of the firn stack for
0 write code for the firn stack in
firn.stat 2001  name of the firn-statistic-file for
mb.asc  name of the glacier mass balance grid for
0 write code for glacier mass balance grid in
mbold.asc  name of the glacier mass balance grid (old reference) for
0 write code for glacier mass balance grid (old reference) in
mb1.stat 2001  name of the glacier mass balance statistics file (1) for
mb2.stat 2001  name of the glacier mass balance statistics file (2) for
1 global debris scaling factor
snow_without_glaciers.stat 2001  name of the sow statistics for snow on glacier for
gsolid.asc
0 write code
gliquid.asc
0 write code
gtotal.asc
0 write code
gmelt.asc
0 write code
gsurftemp.asc
0 write code
gsnowtemp.asc
0 write code
gevap.asc
0 write code

)";

// The run's first and last day (hour 24); the records before and after are read past.
struct Period {
  int firstDay, firstMonth, firstYear, lastDay, lastMonth, lastYear;
};
// From a few days before the first evaluation to a few days after the last.
constexpr Period kEveryEvaluation{25, 9, 2019, 2, 10, 2020};
// The first evaluation only.
constexpr Period kOneEvaluation{27, 9, 2019, 2, 10, 2019};

void PrepareDynamicCopy(const fs::path& basin, const Period& period) {
  WriteDynamicGlacierGrids(basin);
  WriteYearsOfStations(basin);
  std::string control = FileText(basin / "run.ctl");
  Replace(control, "28 number of standard grids", "29 number of standard grids");
  Replace(control, "ice_firn.asc ice_firn fillcode = 0 readcode = 1",
          "GlacierizedCells.asc GlacierizedCells fillcode = 0 readcode = 1\n"
          "GlacierCodes.asc GlacierCodes fillcode = 0 readcode = 1");
  const std::size_t from = control.find("[ice_firn]");
  const std::size_t to = control.find("# Permafrost where");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  control.replace(from, to - from, kDynamicSection);
  Replace(control, "[SiltingUpModel]\n1 flow control", "[SiltingUpModel]\n0 flow control");
  // Surface routing does not run beside a dynamic glacier.
  Replace(control, "[SurfaceRoutingModel]\n1 flow control", "[SurfaceRoutingModel]\n0 flow control");
  // The example's inflow file holds 2019 only.
  Replace(control, "[routing_model]\n1 flow control", "[routing_model]\n0 flow control");
  // Irrigation needs routing.
  Replace(control, "[irrigation]\n1 flow control", "[irrigation]\n0 flow control");
  Replace(control, "1 starting day\n1 starting month\n2019 starting year\n",
          std::to_string(period.firstDay) + " starting day\n" + std::to_string(period.firstMonth) +
              " starting month\n" + std::to_string(period.firstYear) + " starting year\n");
  Replace(control, "31 end day\n12 end month\n2019 end year\n",
          std::to_string(period.lastDay) + " end day\n" + std::to_string(period.lastMonth) + " end month\n" +
              std::to_string(period.lastYear) + " end year\n");
  WriteText(basin / "run.ctl", control);
}

struct DynamicRun {
  int status = -1;
  std::string diagnostics;
  std::map<std::string, std::string> files;  // by path in the basin folder
  std::vector<std::vector<double>> firn;     // rows of the firn statistic
};

DynamicRun RunOn(int threads, const Period& period) {
  const test::TempDir directory;
  const fs::path basin = directory.Path() / "tavrin_valley";
  fs::copy(test::BasinSource(), basin, fs::copy_options::recursive);
  PrepareDynamicCopy(basin, period);
  DynamicRun run;
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  {
    const test::ScopedWorkingDirectory here(basin);
    std::string program = "tavrinrx64";
    std::string control = "run.ctl";
    std::vector<char*> argv = {program.data(), control.data()};
    run.status = RunEntryPoint(static_cast<int>(argv.size()), argv.data());
  }
  omp_set_num_threads(before);
  run.diagnostics = FileText(basin / "Tavrin_Diag.xml");
  for (const fs::directory_entry& entry : fs::directory_iterator(basin / "output")) {
    if (entry.is_regular_file()) run.files[entry.path().filename().string()] = FileText(entry.path());
  }
  run.firn = test::StatisticsRows(basin / "output" / "firn.stat");
  return run;
}

// The numbers behind a label of the log's entries (tabs may be written as "&#9;").
std::vector<double> LoggedValues(const std::string& text, const std::string& label) {
  std::vector<double> values;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    std::size_t start = at + label.size();
    for (bool skipped = true; skipped;) {
      skipped = false;
      if (text.compare(start, 4, "&#9;") == 0) {
        start += 4;
        skipped = true;
      } else if (start < text.size() && (text[start] == '\t' || text[start] == ' ')) {
        ++start;
        skipped = true;
      }
    }
    values.push_back(std::stod(text.substr(start, 40)));
  }
  return values;
}

class DynamicGlacierRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { one_ = new DynamicRun(RunOn(1, kEveryEvaluation)); }
  static void TearDownTestSuite() { delete one_; }
  static DynamicRun* one_;
};

DynamicRun* DynamicGlacierRun::one_ = nullptr;

// One update a year, logged once, in the step of 30 September.
TEST_F(DynamicGlacierRun, OneUpdateEachYearOnTheEvaluationDay) {
  ASSERT_EQ(one_->status, 0);
  const std::string& log = one_->diagnostics;
  std::size_t count = 0;
  for (std::size_t at = log.find(kUpdateMessage); at != std::string::npos; at = log.find(kUpdateMessage, at + 1)) {
    ++count;
    const int year = 2019 + static_cast<int>(count) - 1;
    const std::size_t day = log.rfind("snow_model ", at);
    ASSERT_NE(day, std::string::npos);
    const std::string timeLine = "snow_model 30.9." + std::to_string(year) + " 24. h";
    EXPECT_EQ(log.compare(day, timeLine.size(), timeLine), 0) << log.substr(day, 40);
  }
  EXPECT_EQ(count, static_cast<std::size_t>(kYears));
  EXPECT_EQ(log.find("level=\"1\""), std::string::npos);
  EXPECT_EQ(log.find("level=\"2\""), std::string::npos);
}

// A warm glacier: each year its volume falls, and its area is the area of
// that volume, (V / c)^(1 / gamma).
TEST_F(DynamicGlacierRun, TheWarmGlacierShrinksByItsVolumeAreaRelation) {
  const std::vector<double> oldArea = LoggedValues(one_->diagnostics, "Old Area:");
  const std::vector<double> newArea = LoggedValues(one_->diagnostics, "New Area:");
  const std::vector<double> oldVolume = LoggedValues(one_->diagnostics, "Old Volume:");
  const std::vector<double> newVolume = LoggedValues(one_->diagnostics, "New Volume:");
  ASSERT_EQ(newArea.size(), static_cast<std::size_t>(kYears));
  ASSERT_EQ(newVolume.size(), newArea.size());
  for (std::size_t k = 0; k < newArea.size(); ++k) {
    EXPECT_LT(newVolume[k], oldVolume[k]) << k;
    EXPECT_LT(newArea[k], oldArea[k]) << k;
    const double volume = std::max(newVolume[k], 0.0543);
    EXPECT_NEAR(newArea[k], std::pow(volume / kVAscaling, 1.0 / kVAexponent), 1e-5 * newArea[k]) << k;
    if (k > 0) {
      EXPECT_NEAR(oldArea[k], newArea[k - 1], 1e-5 * oldArea[k]) << k;
    }
  }
}

// The firn of the glacier subbasin only melts between two evaluations; it
// changes otherwise only with the shift of its levels, once a year, seen in
// the row after 30 September: the deepest level, far more than a year's
// melt, turns into ice.
TEST_F(DynamicGlacierRun, FirnLevelsShiftOncePerYear) {
  const auto& rows = one_->firn;
  ASSERT_GT(rows.size(), 365u * (kYears - 1));
  int shifts = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const double change = rows[k][4] - rows[k - 1][4];
    const bool afterEvaluation = rows[k][1] == 10.0 && rows[k][2] == 1.0;
    if (afterEvaluation) {
      EXPECT_NE(change, 0.0) << k;
      ++shifts;
    } else {
      EXPECT_LE(change, 1e-4) << "row " << k << " " << rows[k][2] << "." << rows[k][1] << "." << rows[k][0];
    }
  }
  EXPECT_EQ(shifts, kYears);
}

// Around the first evaluation: the same files, byte for byte.
TEST(DynamicGlacierThreads, OneAndEightThreadsWriteTheSameFiles) {
  const DynamicRun one = RunOn(1, kOneEvaluation);
  const DynamicRun eight = RunOn(8, kOneEvaluation);
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(eight.status, 0);
  EXPECT_NE(one.diagnostics.find(kUpdateMessage), std::string::npos);
  ASSERT_EQ(one.files.size(), eight.files.size());
  for (const auto& [name, bytes] : one.files) {
    const auto other = eight.files.find(name);
    ASSERT_NE(other, eight.files.end()) << name;
    EXPECT_TRUE(bytes == other->second) << name << " differs";
  }
  EXPECT_EQ(one.files.count("firn.stat") + one.files.count("mb1.stat") + one.files.count("qglac.stat"), 3u);
}

}  // namespace
}  // namespace tavrin
