// The exchange of grids and statistics with an external model: names
// resolved in the registry and the statistics table, the partner's grids
// read and their files renamed or deleted, the sums, means and dated
// copies handed back.

#include "application/external_coupling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "support/error_code.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// The same value stands as NODATA_value in AsciiGrid and in the expected output cells outside the
// zone grid, so all of them have to change together.
constexpr double kNodata = -9999.0;

// Values after the six header lines of an ASCII grid, row by row.
std::vector<double> CellsOf(const std::string& file) {
  std::istringstream words(ReadFile(file));
  std::string word;
  // Six header lines of one key and one value each make twelve words. A header value containing a
  // blank would shift the count, and the number loop below would then start at the wrong word or
  // stop at once.
  for (int k = 0; k < 12 && words >> word; ++k) {
  }
  std::vector<double> cells;
  double value = 0;
  while (words >> value) cells.push_back(value);
  return cells;
}

// std::to_string writes six decimals, so 5.0 becomes 5.000000 and reads back exactly. That is why
// the tests can compare such whole numbers with EXPECT_EQ. The header has to fit the 4 x 3 cells
// of the fixture's grids.
std::string AsciiGrid(double value) {
  std::string text = "ncols 4\nnrows 3\nxllcorner 3456789.5\nyllcorner 5262820.25\ncellsize 100\nNODATA_value -9999\n";
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) text += std::to_string(value) + " ";
    text += "\n";
  }
  return text;
}

// Returns bare file names without the directory. The directory iterator gives no fixed order, so
// the names are sorted before a test compares them with a literal list.
std::vector<std::string> FilesStartingWith(const fs::path& directory, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A zone grid of 4 x 3 cells with the north-eastern cell outside the
// domain, and a grid "temperature" registered beside it.
class Coupling : public test::GridObjectTest {
 protected:
  // The registry gets the addresses of the member matrices. A value a test puts into temperature_
  // is therefore what the coupling hands out, and a grid read from the partner can be checked
  // directly in temperature_ or gwTable_.
  Coupling() {
    // Listed row by row from the north: the fourth value is row 1, column 4, the cell outside the
    // domain. In the expected output grids it is index 3.
    zones_ = test::GridOf(object_, geometry_, {1, 1, 2, kNodata, 1, 2, 2, 2, 3, 3, 3, 3});
    temperature_ = test::GridOf(object_, geometry_, std::vector<double>(12, 0.0));
    gwTable_ = test::GridOf(object_, geometry_, std::vector<double>(12, 0.0));
    object_.RegisterGrid(1, "zones.asc", &zones_, nullptr, 1, "zones", 0);
    object_.RegisterGrid(2, "t.asc", &temperature_, nullptr, 1, "temperature", 0);
    object_.RegisterGrid(3, "gw.asc", &gwTable_, nullptr, 1, "GWTableExtern", 0);
    settings_.couplingValue = 1;
    settings_.semaphoreFile = "sem.txt";
  }

  // Entries have to be added before this call. Afterwards settings_ holds only defaults and the
  // semaphore name, so a second coupling in the same test needs its entries added again, and
  // couplingValue is back at the struct's default.
  ExternalCoupling Make() {
    CouplingGeometry geometry;
    geometry.nrows = geometry_.nrows;
    geometry.ncols = geometry_.ncols;
    geometry.nodata = kNodata;
    geometry.zoneGrid = &zones_;
    // Has to match the zone codes 1, 2 and 3 that occur in zones_.
    geometry.zoneCount = 3;
    geometry.writeAsciiGrids = true;
    // The settings move into the coupling: each test fills them anew.
    CouplingSettings settings = std::move(settings_);
    settings_ = CouplingSettings{};
    settings_.semaphoreFile = "sem.txt";
    return ExternalCoupling(object_, &log_, registry_, std::move(settings), geometry);
  }

  void AddReadGrid(const std::string& file, const std::string& name, int renameCode) {
    ExternalReadGrid entry;
    entry.fileName = file;
    entry.internalName = name;
    entry.renameCode = renameCode;
    settings_.readGrids.push_back(entry);
  }
  // The source is fixed to "temperature", so SetTemperature feeds every grid added here; a test
  // that needs another name builds its own entry. The kind follows from the code text, as it does
  // for statistics.
  void AddWriteGrid(const std::string& file, const std::string& code) {
    ExternalWriteGrid entry;
    entry.fileName = file;
    entry.internalName = "temperature";
    entry.writeCode = code;
    entry.kind = WriteKindOf(code);
    // A sum matrix is needed only where steps are added up; a Current grid is handed back as it
    // stands. Rows and columns count from 1, like the grids themselves.
    if (entry.kind != WriteKind::Current) entry.sum = object_.matrix(1, geometry_.nrows, 1, geometry_.ncols);
    settings_.writeGrids.push_back(std::move(entry));
  }
  // Unlike a write grid, a statistic gets no sum matrix here: the table entry it is matched with
  // brings its own accumulation array, see StatisticBlock.
  void AddStatistic(const std::string& file, const std::string& entity, const std::string& code) {
    ExternalStatistic entry;
    entry.fileName = file;
    entry.entityName = entity;
    entry.writeCode = code;
    entry.kind = WriteKindOf(code);
    settings_.statistics.push_back(entry);
  }
  // Fills all twelve cells, including the one outside the zone grid. This makes visible which
  // outputs mask that cell and which do not.
  void SetTemperature(double value) {
    for (int row = 1; row <= geometry_.nrows; ++row) {
      for (int column = 1; column <= geometry_.ncols; ++column) temperature_[row][column] = value;
    }
  }

  Matrix zones_;
  Matrix temperature_;
  Matrix gwTable_;
  CouplingSettings settings_;
  // Stays empty unless a test enters blocks, so any statistic name looked up in it is unknown.
  StatisticsTable table_;
};

// Each case gets one name wrong and keeps the earlier ones right, because the search ends at the
// first unknown name. The first two differ from the registered names in case only; the third asks
// an empty statistics table for "runoff".
TEST_F(Coupling, NamesThatAreNotRegisteredOrFoundEndTheRun) {
  const struct {
    const char* readName;
    const char* writeName;
    const char* entity;
    int code;
    const char* message;
  } cases[] = {
      {"gwtableextern", "temperature", "", error_code::kReadGridUnknown,
       "-----------------error------------\nerror looking for internal grid to read from ext.asc, with internal name "
       "\"gwtableextern\"\npossible reason: internal name of the grid is wrong (case sensitive!)\n"},
      {"GWTableExtern", "Temperature", "", error_code::kWriteGridUnknown,
       "-----------------error------------\nerror looking for internal grid to write to out.asc with internal name "
       "\"Temperature\"\npossible reason: internal name of the grid is wrong (case sensitive!)\n"},
      {"GWTableExtern", "temperature", "runoff", error_code::kStatisticUnknown,
       "-----------------error------------\nerror looking for zonal statistic with internal name \"runoff\"\npossible "
       "reason: name of the statistic entity is wrong (case sensitive!)\n"},
  };
  for (const auto& c : cases) {
    settings_ = CouplingSettings{};
    AddReadGrid("ext.asc", c.readName, 2);
    // Built by hand because AddWriteGrid would set the correct name "temperature".
    ExternalWriteGrid write;
    write.fileName = "out.asc";
    write.internalName = c.writeName;
    settings_.writeGrids.push_back(std::move(write));
    if (*c.entity != '\0') AddStatistic("s.txt", c.entity, "Sum");
    ExternalCoupling coupling = Make();
    // Emptied after the coupling is made, so that the exact comparison below sees only what the
    // failed search prints.
    console_.str("");
    EXPECT_EQ(test::ErrorCodeOf([&] { coupling.FindExchangeEntity(table_, 200); }), c.code) << c.readName;
    EXPECT_EQ(console_.str(), c.message);
  }
}

// The answer comes from the configured read grids alone: FindExchangeEntity has not been called.
// The misspelt entry is added a second time because the first Make took the settings with it.
TEST_F(Coupling, OnlyTheExactNameMeansTheExternalGroundwaterTable) {
  AddReadGrid("a.asc", "gwtableextern", 2);
  EXPECT_FALSE(Make().HasExternalGWTable());
  AddReadGrid("a.asc", "gwtableextern", 2);
  AddReadGrid("b.asc", "GWTableExtern", 2);
  EXPECT_TRUE(Make().HasExternalGWTable());
}

// A search name matches anywhere inside an entry's name, and the first match wins: "submodel"
// occurs in several names and yields entry 0. Blanks count as underscores only on the table's
// side, so a search name with a blank finds nothing. "runoff" at index 3 lies behind the free
// entry 2, and a limit of 1 looks at entry 0 alone.
TEST(StatisticEntries, BlanksMatchUnderscoresAndTheSearchEndsAtTheFirstFreeEntry) {
  StatisticsTable table;
  std::vector<std::string> names = {"snow_submodel:melt", "real evapotranspiration in mm_submodel:", "",
                                    "runoff_submodel:"};
  double values[4] = {};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;  // a free entry
    table.entries[i].currentValues = values;
    // The table keeps a pointer into the vector, so names must not grow or be destroyed while the
    // table is in use.
    table.entries[i].name = &names[i];
  }
  EXPECT_EQ(FindStatisticEntry(table, 200, "real_evapotranspiration"), 1);
  EXPECT_EQ(FindStatisticEntry(table, 200, "submodel"), 0);
  EXPECT_EQ(FindStatisticEntry(table, 200, "real evapotranspiration"), kNoStatisticsEntry);
  EXPECT_EQ(FindStatisticEntry(table, 200, "runoff"), kNoStatisticsEntry);
  EXPECT_EQ(FindStatisticEntry(table, 1, "real_evapotranspiration"), kNoStatisticsEntry);
}

TEST_F(Coupling, ReadsThePartnersGridsAndRenamesDeletesOrKeepsTheirFiles) {
  AddReadGrid("ext_t.asc", "temperature", rename_code::kRename);
  AddReadGrid("ext_gw.asc", "GWTableExtern", rename_code::kDelete);
  ExternalCoupling coupling = Make();
  coupling.FindExchangeEntity(table_, 200);
  // Both files and the semaphore are written anew for each pass, since the pass before has renamed
  // or deleted them. The values differ so that the two renamed files can be told apart by content.
  for (double value : {5.0, 6.0}) {
    dir_.Write("ext_t.asc", AsciiGrid(value));
    dir_.Write("ext_gw.asc", AsciiGrid(-value));
    // The semaphore file has to exist before the read: failing to delete it ends the run, as the
    // next test shows.
    dir_.Write("sem.txt", "go");
    // Year, month, day and hour form the suffix _1999_05_03_06, and a running number follows it.
    // The second pass finds number 1 taken and uses 2.
    coupling.ReadExternalGrids(1999, 5, 3, 6);
    EXPECT_EQ(temperature_[2][3], value);
    EXPECT_EQ(gwTable_[3][1], -value);
    EXPECT_FALSE(fs::exists(dir_.File("sem.txt")));
    EXPECT_FALSE(fs::exists(dir_.File("ext_gw.asc")));
  }
  // Two renames in the same hour keep both files.
  EXPECT_EQ(FilesStartingWith(dir_.Path(), "ext_t.asc"),
            (std::vector<std::string>{"ext_t.asc_1999_05_03_06_1", "ext_t.asc_1999_05_03_06_2"}));
  EXPECT_EQ(CellsOf(dir_.File("ext_t.asc_1999_05_03_06_1")).front(), 5.0);
  EXPECT_EQ(CellsOf(dir_.File("ext_t.asc_1999_05_03_06_2")).front(), 6.0);
  EXPECT_TRUE(Logged("external grid ext_t.asc renamed to ext_t.asc_1999_05_03_06_2\n"));
  EXPECT_TRUE(Logged("external grid ext_gw.asc deleted\n"));
  EXPECT_TRUE(Logged("semaphore file sem.txt deleted\n"));

  // Any other rename code keeps the file.
  settings_ = CouplingSettings{};
  settings_.semaphoreFile = "sem.txt";
  // The value 7 stands for a code that is neither kRename nor kDelete. The semaphore is still
  // needed, as it is removed whatever happens to the grid file.
  AddReadGrid("ext_t.asc", "temperature", 7);
  ExternalCoupling keeping = Make();
  keeping.FindExchangeEntity(table_, 200);
  dir_.Write("ext_t.asc", AsciiGrid(8.0));
  dir_.Write("sem.txt", "go");
  keeping.ReadExternalGrids(1999, 5, 3, 7);
  EXPECT_EQ(temperature_[1][1], 8.0);
  EXPECT_TRUE(fs::exists(dir_.File("ext_t.asc")));
}

// The grid file is a symbolic link to a regular file, so it can be read, but deleting or renaming
// it is refused. The two cases with code 2 leave the grid file alone and so get as far as the
// semaphore, which is once a directory and once absent. In the first two no semaphore exists
// either, yet the rename code is reported: the grid files are dealt with first.
TEST_F(Coupling, DeletesAndRenamesActOnlyOnRegularFiles) {
  dir_.Write("target.asc", AsciiGrid(1.0));
  fs::create_symlink(dir_.File("target.asc"), dir_.File("link.asc"));
  const struct {
    int renameCode;
    bool semaphoreIsDirectory;
    int code;
    const char* message;
  } cases[] = {
      {rename_code::kDelete, false, error_code::kExchangeRename, "FATAL: error deleting external grid link.asc"},
      {rename_code::kRename, false, error_code::kExchangeRename,
       "FATAL: error renaming external grid link.asc nach link.asc_2001_01_31_00_1"},
      {2, true, error_code::kExchangeRead, "FATAL: error deleting semaphore file sem.txt"},
      {2, false, error_code::kExchangeRead, "FATAL: error deleting semaphore file sem.txt"},  // no semaphore file
  };
  for (const auto& c : cases) {
    settings_ = CouplingSettings{};
    settings_.semaphoreFile = "sem.txt";
    AddReadGrid("link.asc", "temperature", c.renameCode);
    ExternalCoupling coupling = Make();
    coupling.FindExchangeEntity(table_, 200);
    if (c.semaphoreIsDirectory) fs::create_directory(dir_.File("sem.txt"));
    console_.str("");
    EXPECT_EQ(test::ErrorCodeOf([&] { coupling.ReadExternalGrids(2001, 1, 31, 0); }), c.code) << c.message;
    // The first seven characters, "FATAL: ", are cut off because the log is searched for the
    // message without that prefix.
    EXPECT_TRUE(Logged(std::string(c.message).substr(7) + "\n")) << console_.str();
    EXPECT_TRUE(Logged(" is missing or not a regular file\n")) << console_.str();
    // Neither the link nor the file it points to may have been touched by the failed attempt.
    EXPECT_TRUE(fs::is_symlink(dir_.File("link.asc")));
    EXPECT_TRUE(fs::exists(dir_.File("target.asc")));
    // A directory in the semaphore's place has to survive; in the other cases nothing may stand
    // there.
    EXPECT_EQ(c.semaphoreIsDirectory, fs::is_directory(dir_.File("sem.txt")));
    // Clears the directory for the next case, which relies on there being no semaphore at all.
    // Where nothing exists, fs::remove just returns false.
    fs::remove(dir_.File("sem.txt"));
  }
}

// Five write codes share one source grid, so their files differ only by how the steps are added
// up. AccumulateExternalOutput adds a step without writing; WriteExternalOutput adds the current
// step itself and then writes.
TEST_F(Coupling, HandsBackSumsMeansTotalsAndTheCurrentGrid) {
  fs::create_directory(dir_.File("out"));
  AddWriteGrid("out/sum.asc", "Sum");
  AddWriteGrid("out/mean.asc", "Mean");
  AddWriteGrid("out/total.asc", "SumTotal_DM");
  AddWriteGrid("out/plain.asc", "SumTotal");
  AddWriteGrid("out/now.asc", "Current");
  ExternalCoupling coupling = Make();
  coupling.FindExchangeEntity(table_, 200);

  // Three steps with 1, 2, 4, handed back at the end of 31 January.
  SetTemperature(1.0);
  coupling.AccumulateExternalOutput();
  SetTemperature(2.0);
  coupling.AccumulateExternalOutput();
  SetTemperature(4.0);
  // The third step is set but not accumulated separately: the write adds it, giving 1 + 2 + 4 = 7.
  // A call to AccumulateExternalOutput before it would count the 4 twice. The flags mark the end
  // of a day, a month and a year, here day and month.
  coupling.WriteExternalOutput(31, 1, 2001, true, true, false);
  const auto cells = [&](const std::string& file) { return CellsOf(dir_.File(file)); };
  const auto grid = [](double value) {
    std::vector<double> v(12, value);
    v[3] = kNodata;  // outside the zone grid
    return v;
  };
  EXPECT_EQ(cells("out/sum.asc"), grid(7.0));
  const std::vector<double> mean = cells("out/mean.asc");
  ASSERT_EQ(mean.size(), 12u);
  // The mean of three steps, 7 / 3, has no finite decimal form and is rounded in the text file,
  // hence a tolerance instead of equality.
  for (std::size_t k = 0; k < mean.size(); ++k) EXPECT_NEAR(mean[k], grid(7.0 / 3.0)[k], 1e-5) << k;
  EXPECT_EQ(cells("out/total.asc"), grid(7.0));
  EXPECT_EQ(cells("out/SumTotal_EndOf_Day_2001_01_31_total.asc"), grid(7.0));
  EXPECT_EQ(cells("out/SumTotal_EndOf_Month_2001_01_total.asc"), grid(7.0));
  // The full list shows that only the code with _DM makes dated copies; out/plain.asc with
  // SumTotal gets none.
  EXPECT_EQ(
      FilesStartingWith(dir_.Path() / "out", "SumTotal_EndOf"),
      (std::vector<std::string>{"SumTotal_EndOf_Day_2001_01_31_total.asc", "SumTotal_EndOf_Month_2001_01_total.asc"}));
  // The current grid is not masked by the zone grid, so the cell at index 3 holds 4 as well.
  std::vector<double> now(12, 4.0);
  EXPECT_EQ(cells("out/now.asc"), now);

  // One step more: the sums and the mean restart, the totals go on.
  SetTemperature(8.0);
  // One step of 8 since the last write gives sum 8 and mean 8 / 1 = 8, while the totals reach 7 +
  // 8 = 15. The year flag is set and the month flag is not.
  coupling.WriteExternalOutput(1, 2, 2001, true, false, true);
  EXPECT_EQ(cells("out/sum.asc"), grid(8.0));
  EXPECT_EQ(cells("out/mean.asc"), grid(8.0));
  EXPECT_EQ(cells("out/total.asc"), grid(15.0));
  EXPECT_EQ(cells("out/plain.asc"), grid(15.0));
  EXPECT_EQ(cells("out/SumTotal_EndOf_Day_2001_02_01_total.asc"), grid(15.0));
  // Two copies from January and the day copy of 1 February make three.
  EXPECT_EQ(FilesStartingWith(dir_.Path() / "out", "SumTotal_EndOf").size(), 3u);  // no year copy for _DM
}

// The prefix and the period go between the directory and the file name. Both slash and backslash
// count as separators, and a name without either gets no directory.
TEST(DatedCopies, StandInTheDirectoryOfTheFile) {
  EXPECT_EQ(DatedCopyName("ext/gw.asc", "Year_2001"), "ext/SumTotal_EndOf_Year_2001_gw.asc");
  EXPECT_EQ(DatedCopyName("a\\b\\gw.asc", "Day_2001_02_03"), "a\\b\\SumTotal_EndOf_Day_2001_02_03_gw.asc");
  EXPECT_EQ(DatedCopyName("gw.asc", "Month_2001_02"), "SumTotal_EndOf_Month_2001_02_gw.asc");
}

// One writer's exchange block: two value columns (zone 7 and the total).
struct StatisticBlock {
  std::string name;
  double current[3] = {};
  double accumulation[3] = {};
  double fractions[3] = {};
  // Index 0 is not written to the statistics files. Index 1 is zone 7 and index 2 the total with
  // code 0, so a file has the lines "7" and "0", although its header counts all three values.
  int codes[3] = {0, 7, 0};

  // The entry receives pointers to this block's own arrays and name. The block has to outlive the
  // use of the table and must not be moved or copied elsewhere after this call.
  void Enter(StatisticsTable& table, int index) {
    StatisticsEntry& entry = table.entries[static_cast<std::size_t>(index)];
    entry.valueCount = 3;
    entry.currentValues = current;
    entry.accumulation = accumulation;
    entry.areaFractions = fractions;
    entry.zoneCodes = codes;
    entry.name = &name;
  }
  void Set(double zone, double total) {
    current[1] = zone;
    current[2] = total;
  }
};

TEST_F(Coupling, HandsBackStatisticsPerZone) {
  // "Sum" has to stand before "SumTotal": the search takes the first entry containing the name,
  // and real_evapotranspiration_Sum is also part of the SumTotal entry's name.
  const char* codes[] = {"Sum", "Mean", "SumTotal", "last"};
  // A fixed array keeps the blocks in place while the table points into them.
  StatisticBlock blocks[4];
  for (int i = 0; i < 4; ++i) {
    blocks[i].name = std::string("real evapotranspiration ") + codes[i] + "_submodel:(default)";
    blocks[i].Enter(table_, i);
    AddStatistic(std::string("stat_") + codes[i] + ".txt", std::string("real_evapotranspiration_") + codes[i],
                 codes[i]);
  }
  ExternalCoupling coupling = Make();
  coupling.FindExchangeEntity(table_, 200);
  for (StatisticBlock& block : blocks) block.Set(1.5, 10);
  coupling.AccumulateExternalOutput();
  for (StatisticBlock& block : blocks) block.Set(2.5, 20);
  // Zone 7 has 1.5 + 2.5 = 4 and the total 10 + 20 = 30; over two steps the means are 2 and 15.
  // The code "last" shows only the values of this step.
  coupling.WriteExternalOutput(1, 1, 2001, true, false, false);
  EXPECT_EQ(ReadFile("stat_Sum.txt"), "real evapotranspiration Sum_submodel:(default); 3 zones\n7\t4\n0\t30\n");
  EXPECT_EQ(ReadFile("stat_Mean.txt"), "real evapotranspiration Mean_submodel:(default); 3 zones\n7\t2\n0\t15\n");
  EXPECT_EQ(ReadFile("stat_SumTotal.txt"),
            "real evapotranspiration SumTotal_submodel:(default); 3 zones\n7\t4\n0\t30\n");
  EXPECT_EQ(ReadFile("stat_last.txt"), "real evapotranspiration last_submodel:(default); 3 zones\n7\t2.5\n0\t20\n");

  // The next hand-back: Sum and Mean restarted, SumTotal goes on.
  for (StatisticBlock& block : blocks) block.Set(1.0 / 3.0, 1);
  // One third is printed with six significant digits as 0.333333, and the running total 4 + 1/3 as
  // 4.33333.
  coupling.WriteExternalOutput(2, 1, 2001, true, false, false);
  EXPECT_EQ(ReadFile("stat_Sum.txt"), "real evapotranspiration Sum_submodel:(default); 3 zones\n7\t0.333333\n0\t1\n");
  EXPECT_EQ(ReadFile("stat_SumTotal.txt"),
            "real evapotranspiration SumTotal_submodel:(default); 3 zones\n7\t4.33333\n0\t31\n");
}

// Of the 120 characters 100 are kept and "..." is appended. The search name "xxx" matches as a
// part of the long name, and the values are the zeros the block starts with.
TEST_F(Coupling, ALongStatisticNameIsCut) {
  StatisticBlock block;
  block.name = std::string(120, 'x');
  block.Enter(table_, 0);
  AddStatistic("long.txt", "xxx", "last");
  ExternalCoupling coupling = Make();
  coupling.FindExchangeEntity(table_, 200);
  coupling.WriteExternalOutput(1, 1, 2001, true, false, false);
  EXPECT_EQ(ReadFile("long.txt"), std::string(100, 'x') + "...; 3 Gebiete\n7\t0\n0\t0\n");
}

// A statistics file that cannot be completed (the disk is full) ends the run
// with the write code before the partner could be told that it is ready.
TEST_F(Coupling, AStatisticsWriteOnAFullDiskEndsTheRunWithCode18) {
  StatisticBlock block;
  block.name = "real evapotranspiration_submodel:(default)";
  block.Enter(table_, 0);
  // On Linux, writes to this device fail with ENOSPC, error number 28, which the message below has
  // to contain. The test therefore needs a system that provides /dev/full.
  AddStatistic("/dev/full", "real_evapotranspiration", "last");
  ExternalCoupling coupling = Make();
  coupling.FindExchangeEntity(table_, 200);
  EXPECT_EQ(test::ErrorCodeOf([&] { coupling.WriteExternalOutput(1, 1, 2001, true, false, false); }), error_code::kWrite);
  EXPECT_NE(console_.str().find("write error /dev/full ! (28)"), std::string::npos) << console_.str();
}

}  // namespace
}  // namespace tavrin
