// Inputs of the sections of evapotranspiration, interception and
// silting-up that have no physical meaning or turn the results into nan,
// inf or absurd numbers: each is refused while the module is built, with
// the section's code and a message that names the line or the grid cell.
// The values next to the limits that the example basin and the model's own
// cases use are kept.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_code.h"
#include "surface/evapotranspiration_fixture.h"
#include "surface/interception_model.h"
#include "surface/silting_up_fixture.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

// Each case builds one module from a small in-memory basin and records how the build ended. A
// helper fills the grids and the control text, runs the constructor inside ErrorCodeOf and returns
// the error code with the captured log as an Outcome. The table of LimitCase entries holds these
// builds as deferred calls, which the test runs in turn and compares with the expected code and
// message part. Grids, files and log belong to a basin object local to each call, so no state
// passes from one case to the next.
struct Outcome {
  int code = 0;
  // Copied out of the basin before it is destroyed; it serves both the message search and the
  // failure output.
  std::string log;
};

// An ASCII grid of the fixtures' geometry (corner 0 0, cells of 100 m),
// every cell at value except the cell (row 2, column 3).
std::string AsciiGrid(int rows, int columns, double value, double cell23) {
  // The default stream precision of six digits is enough here: -1e-9 is written as -1e-09 and
  // stays negative when read back.
  std::ostringstream text;
  text << "ncols " << columns << "\nnrows " << rows << "\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n";
  // Indices start at 1 to agree with the row and column numbers in the expected messages. A grid
  // with fewer than 2 rows or 3 columns would leave cell23 out without notice.
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= columns; ++j) text << (i == 2 && j == 3 ? cell23 : value) << ' ';
    text << '\n';
  }
  return text.str();
}

// Evapotranspiration with both a radiation and a sunshine grid, so that no
// sun sub-intervals bound its time step.
Outcome BuildEvapotranspiration(const std::function<void(test::EtSection&)>& change) {
  test::EtBasin basin;
  basin.Register("global_radiation", 3000.0);
  test::EtSection section;
  // The change comes after the section's defaults and before the build, so a case states only the
  // value it tests.
  change(section);
  const int code = ErrorCodeOf([&] { basin.Build(section)->ReleaseMemory(); });
  return {code, basin.Console()};
}

// Interception on one layer of a 2 x 4 basin; storage grids, when given,
// are the total's (layer 0) and layer 1's, read in read mode 1.
class InterceptionBasin : public test::SurfaceModuleFixture {
 public:
  // testing::Test leaves TestBody pure virtual; the empty body lets the fixture be created as a
  // plain object outside TEST_F. The framework's SetUp does not run for it, so Build prepares
  // everything itself.
  void TestBody() override {}

  Outcome Build(const std::string& sidicke, const std::vector<std::string>& storageGrids = {}) {
    // Must come before the first Grid call, which takes its size from rows_ and columns_; both are
    // 0 until then. The list holds one zone code per row, so both rows lie in zone 1.
    SetUpBasin(2, 4, {1, 1});
    // Entry 0 is a filler, since the landuse1 grid holds 1 in every cell. Resizing after
    // SetUpBasin is harmless because the settings point to the vector itself, not to its elements.
    landuse_.resize(2);
    landuse_[1].IntercepCap = -1.0;  // the capacity comes from SIdicke
    Grid("landuse1", 1.0);
    Grid("leaf_area_index1", 2.0);
    Grid("vegetation_coverage_degree1", 0.8);
    // Index 0 is the total and index 1 the single layer; the grids are looked up by these suffixed
    // names.
    for (int k = 0; k <= 1; ++k) {
      Grid("pot_transpiration" + std::to_string(k), 0.2);
      Grid("potential_InterceptionEvap" + std::to_string(k), 0.5);
      Grid("real_transpiration" + std::to_string(k), 0.0);
    }
    Grid("precipitation", 0.0);
    const std::vector<std::string> files = {"si.bin", "si_Layer_1.bin"};
    // The files must exist before the constructor runs, as it reads them in read mode 1. At most
    // two grids fit the names. The control text names only si.bin; the module derives the name of
    // the layer file from it.
    for (std::size_t k = 0; k < storageGrids.size(); ++k) dir_.Write(files[k], storageGrids[k]);
    std::ostringstream text;
    text << "[interception_model]\n1 flow control parameter for interception\n60 time interval\n"
         << "2 method for interception\ntf.bin Name des Abflussgrids fuer\n0 Writegrid Abfluss\n"
         << "tf.stat 0 Name des Qstatfiles\nei.bin Name des EIgrids\n0 Writegrid EI\nei.stat 0 EIstatfile\n"
         << dir_.File("si.bin") << " Name des SIgrids\n0 Writegrid SI\nsi.stat 0 SIstatfile\n"
         << sidicke << " SIdicke fuer\n"
         << (storageGrids.empty() ? 0 : 1) << " Einleseparameter fuer Speichergrids\n";
    WriteControlFile(text.str());
    // When the constructor throws, ReleaseMemory is not reached and ErrorCodeOf yields the code;
    // an accepted build is released at once and gives 0.
    const int code = ErrorCodeOf([&] { interzeptionsmodellklasse(&log_, statistics_, 200, settings_).ReleaseMemory(); });
    return {code, Log()};
  }
};

// Silting-up on the fixture's 2 x 4 basin in one zone; storage grids, when
// given, are read in read mode 1 (disposition, rain pause, kinetic energy,
// days since tillage).
class SiltingUpBasin : public test::SiltingUpFixture {
 public:
  void TestBody() override {}

  // zoneRows gives the zone code and then its minimum rain pause in days, so "1\n-0.25\n" is a
  // pause of -0.25 in zone 1. extra carries the eight parameter lines of method 2.
  Outcome Build(const std::string& methodLine, const std::string& zoneRows, const std::string& extra = "",
                const std::vector<std::string>& storageGrids = {}) {
    SetUpCells(2, {1, 1});
    // The order fixes what the index in SiltingUpGrids means: 0 is the disposition, 1 the rain
    // pause, 2 the kinetic energy, 3 the days since tillage.
    const std::vector<std::string> files = {"sdisp.bin", "rp.bin", "ekin.bin", "tsbb.bin"};
    for (std::size_t k = 0; k < storageGrids.size(); ++k) dir_.Write(files[k], storageGrids[k]);
    const std::string text = Section(methodLine, zoneRows, extra, storageGrids.empty() ? 0 : 1);
    // The qualifier is needed because the Build of this class hides the one of the base class.
    const int code = ErrorCodeOf([&] { SiltingUpFixture::Build(text)->ReleaseMemory(); });
    return {code, Log()};
  }
};

Outcome Interception(const std::string& sidicke, const std::vector<std::string>& storageGrids = {}) {
  InterceptionBasin basin;
  return basin.Build(sidicke, storageGrids);
}

Outcome SiltingUp(const std::string& methodLine, const std::string& zoneRows, const std::string& extra = "",
                  const std::vector<std::string>& storageGrids = {}) {
  SiltingUpBasin basin;
  return basin.Build(methodLine, zoneRows, extra, storageGrids);
}

// Method 2 with the built-in parameters, one of them replaced.
std::string MethodTwoParameters(char name, const std::string& value) {
  // The position of a letter selects its entry in builtIn, so both lists must keep the same order.
  // 'A' with "-65" changes only the first line; a name outside A to H, such as ' ', leaves all
  // eight built-in values.
  const std::string names = "ABCDEFGH";
  const std::vector<std::string> builtIn = {"65", "12.2", "0.52", "-0.64", "0.013", "-1.03", "0.7", "-0.19"};
  std::string lines;
  for (std::size_t k = 0; k < names.size(); ++k) lines += (names[k] == name ? value : builtIn[k]) + "\n";
  return lines;
}

std::vector<std::string> SiltingUpGrids(std::size_t bad, double value) {
  std::vector<std::string> grids;
  for (std::size_t k = 0; k < 4; ++k) grids.push_back(AsciiGrid(2, 4, 0.5, k == bad ? value : 0.5));
  return grids;
}

struct LimitCase {
  std::string what;
  // Deferred so that the build runs inside the loop, under the trace that names its case.
  std::function<Outcome()> build;
  int code;
  std::string message;  // a part of the FATAL entry; empty when accepted
};

TEST(SurfaceInputLimits, EachMeaninglessInputIsRefusedWhenTheModuleIsBuilt) {
  // Eleven values with a trailing blank: appending one makes it number 12, while putting "-1e308 "
  // in front makes that number 1 and still gives twelve.
  const std::string amplitudes = "3.5 4.0 5.0 6.0 6.5 7.0 7.0 6.5 6.0 5.0 4.0 ";  // the example's, December given below
  // Refused inputs stand beside accepted neighbours, so a limit drawn too tightly fails as well as
  // a missing one. In this table a negative cell of a storage grid gives 22, a bad amplitude or
  // rain pause 10, and a bad time step, SIdicke or method 2 parameter 17. Messages show numbers
  // with six significant digits, so 2147483647 appears as 2.14748e+09.
  const std::vector<LimitCase> cases = {
      {"the example's temperature amplitudes",
       [&] { return BuildEvapotranspiration([&](test::EtSection& s) { s.amplitude = amplitudes + "3.5"; }); }, 0, ""},
      {"a temperature amplitude of 1e308",
       [&] { return BuildEvapotranspiration([&](test::EtSection& s) { s.amplitude = amplitudes + "1e308"; }); }, 10,
       "the 12 monthly temperature amplitudes for evapotranspiration: number 12 is 1e+308 K"},
      {"a temperature amplitude of -1e308",
       [&] { return BuildEvapotranspiration([&](test::EtSection& s) { s.amplitude = "-1e308 " + amplitudes; }); },
       10, "number 1 is -1e+308 K"},
      {"a temperature amplitude of 2147483647",
       [&] { return BuildEvapotranspiration([&](test::EtSection& s) { s.amplitude = amplitudes + "2147483647"; }); },
       10, "number 12 is 2.14748e+09 K; a temperature amplitude must lie below 273.15 K in magnitude"},
      {"a step of two days, the longest the day and night split serves",
       [] { return BuildEvapotranspiration([](test::EtSection& s) { s.minutes = 2880; }); }, 0, ""},
      {"a step of 2147483647 minutes",
       [] { return BuildEvapotranspiration([](test::EtSection& s) { s.minutes = 2147483647; }); }, 17,
       "time interval for evapotranspiration: 2.14748e+09 minutes; evapotranspiration splits its step into a day "
       "and a night part, which serves steps of at most 2880 minutes!"},
      {"a step of 2147483647 minutes on a module switched off",
       [] {
         return BuildEvapotranspiration([](test::EtSection& s) {
           // The same step is refused with 17 while the module is active; switched off, it must
           // build, so the limit applies only to a module that runs.
           s.switchValue = 0;
           s.minutes = 2147483647;
         });
       },
       0, ""},
      {"SIdicke 0", [] { return Interception("0"); }, 0, ""},
      {"a negative SIdicke", [] { return Interception("-0.25"); }, 17,
       "SIdicke fuer interception_model: -0.25 mm per unit leaf area; a storage capacity must not be negative"},
      {"storage grids of the total and of layer 1",
       [] { return Interception("0.25", {AsciiGrid(2, 4, 0.1, 0.0), AsciiGrid(2, 4, 0.1, 0.0)}); }, 0, ""},
      {"a negative storage of the total",
       [] { return Interception("0.25", {AsciiGrid(2, 4, 0.1, -0.5), AsciiGrid(2, 4, 0.1, 0.0)}); }, 22,
       "si.bin for interception_model: interception_storage0 must not be negative, read -0.5 in row 2, col 3"},
      {"a negative storage of layer 1",
       [] { return Interception("0.25", {AsciiGrid(2, 4, 0.1, 0.0), AsciiGrid(2, 4, 0.1, -1e-9)}); }, 22,
       "si_Layer_1.bin for interception_model: interception_storage1 must not be negative, read -1e-09 in row 2"},
      {"method 2 with the built-in parameters",
       [] { return SiltingUp("2\n", "1\n0.5\n", MethodTwoParameters(' ', "")); }, 0, ""},
      {"a negative initial capacity A", [] { return SiltingUp("2\n", "1\n0.5\n", MethodTwoParameters('A', "-65")); },
       17, "parameter A for method 2 (I_0) SiltingUpModel: -65; it scales an infiltration capacity"},
      {"a negative final capacity B", [] { return SiltingUp("2\n", "1\n0.5\n", MethodTwoParameters('B', "-1")); },
       17, "parameter B for method 2 (I_inf) SiltingUpModel: -1;"},
      {"a negative disposition E", [] { return SiltingUp("2\n", "1\n0.5\n", MethodTwoParameters('E', "-0.013")); },
       17, "parameter E for method 2 (C_v) SiltingUpModel: -0.013; it scales the silting disposition"},
      {"a minimum rain pause of 0", [] { return SiltingUp("", "1\n0\n"); }, 0, ""},
      {"a negative minimum rain pause", [] { return SiltingUp("", "1\n-0.25\n"); }, 10,
       "error! RainPause[1] for SiltingUpModel (minimum rainpause) is -0.25 days"},
      {"storage grids of a warm start", [] { return SiltingUp("", "1\n0.5\n", "", SiltingUpGrids(4, 0.0)); }, 0, ""},
      {"a negative disposition grid", [] { return SiltingUp("", "1\n0.5\n", "", SiltingUpGrids(0, -0.1)); }, 22,
       "sdisp.bin for SiltingUpModel: SiltingUpDisposition must not be negative, read -0.1 in row 2, col 3"},
      {"a negative rain pause grid", [] { return SiltingUp("", "1\n0.5\n", "", SiltingUpGrids(1, -2)); }, 22,
       "RainPause must not be negative, read -2 in row 2, col 3"},
      {"a negative kinetic energy grid", [] { return SiltingUp("", "1\n0.5\n", "", SiltingUpGrids(2, -1e300)); },
       22, "KineticEnergy must not be negative, read -1e+300 in row 2, col 3"},
      {"a negative tillage-time grid", [] { return SiltingUp("", "1\n0.5\n", "", SiltingUpGrids(3, -1)); }, 22,
       "TimeSinceLastSoilTillage must not be negative"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = c.build();
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    EXPECT_EQ(outcome.code, c.code) << outcome.log;
    // The log of an accepted case is not examined, so entries written during a successful build do
    // not fail the test.
    if (c.code != 0) {
      // A substring search, so a case may quote just the part that identifies its line or cell.
      EXPECT_NE(outcome.log.find(c.message), std::string::npos) << outcome.log;
    }
  }
}

}  // namespace
}  // namespace tavrin
