/*
 * Runs the snow model on a small test basin and checks how it reads its settings, how it steps,
 * and how it saves and restores its state. Most tests fill a settings section, build the model,
 * then repeat force and step, and compare the grids with hand-computed values, a balance or a
 * second run. Several shared helpers serve this: one flattens the state grids for exact
 * comparison, one runs a range of steps, and two relate zone means to the statistics files.
 * Settings and grids that steer construction must be in place before the build; whole-grid weather
 * must be set after it and after any forcing.
 */
#include "surface/snow_model.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_code.h"
#include "support/temp_dir.h"
#include "surface/snow_test_basin.h"
#include "tables/landuse_entry_builder.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::SnowSection;
using test::SnowTestBasin;

constexpr double kNodata = SnowTestBasin::kNodata;

// The control-file cases of the section.
TEST(SnowSettingsTest, ControlFileCases) {
  struct Case {
    const char* what;
    SnowSection section;
    int code;
    const char* message;
  };
  // Method 6 is set before the change, so the additional lines for methods 5 to 11 are read and
  // their limits tested. The change works on a local copy, and each case gets a section of its
  // own.
  auto with = [](auto change) {
    SnowSection s;
    s.method = 6;
    change(s);
    return s;
  };
  // The limits differ in kind: slopes include both 0 and 90, while the deposition factor, the
  // slide mass fraction and the long wave corrections exclude 0. The upper ends 1 and 3 are
  // included. Code 408 is shared by the mass fraction and both corrections, so the message is what
  // tells those cases apart.
  const std::vector<Case> cases = {
      {"method 1 without the lines of 5..14", SnowSection{}, 0, ""},
      {"method 6 with its lines", with([](SnowSection&) {}), 0, ""},
      {"deposition slope 0 and 90 accepted", with([](SnowSection& s) { s.maxDepositionSlope = "0"; }), 0, ""},
      {"deposition slope 90", with([](SnowSection& s) { s.maxDepositionSlope = "90"; }), 0, ""},
      {"slide mass fraction 1, long wave 3 accepted",
       with([](SnowSection& s) {
         s.slideMassFrac = "1";
         s.lwin = "3";
       }),
       0, ""},
      {"short line 42", with([](SnowSection& s) { s.extendedFirstLine = "a"; }), 404,
       "FATAL: cannot read additional parameters for snow model methods 5 to 11 from "},
      {"deposition slope -0.1", with([](SnowSection& s) { s.maxDepositionSlope = "-0.1"; }), 405,
       "FATAL: maxDepositionSlope not within parameter bounds of [0...90] Here: -0.1"},
      {"deposition factor 0", with([](SnowSection& s) { s.maxDepositionFactor = "0"; }), 406,
       "FATAL: maxDepositionFactor not within parameter bounds of (0...inf). Here: 0"},
      {"slide slope 90.5", with([](SnowSection& s) { s.minSlideSlope = "90.5"; }), 407,
       "FATAL: minSlideSlope not within parameter bounds of [0...90]. Here: 90.5"},
      {"slide mass fraction 0", with([](SnowSection& s) { s.slideMassFrac = "0"; }), 408,
       "FATAL: slideMassFrac not within parameter bounds of (0...1.0]. Here: 0"},
      {"LWINcorr 3.01", with([](SnowSection& s) { s.lwin = "3.01"; }), 408,
       "FATAL: incoming long wave radiation correction factor LWINcorr not within parameter bounds of (0...3.0]. "
       "Here: 3.01"},
      {"LWOUTcorr 0", with([](SnowSection& s) { s.lwout = "0"; }), 408,
       "FATAL: outgoing long wave radiation correction factor LWOUTcorr not within parameter bounds of (0...3.0]. "
       "Here: 0"},
      {"unreadable C0", with([](SnowSection& s) { s.C0 = "four"; }), 17,
       "FATAL: error in control file, C0 for ; snow_modelnot found!"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    EXPECT_EQ(ErrorCodeOf([&] { basin.Build(c.section); }), c.code) << c.what;
    if (c.code != 0) {
      // The console shows the entry without its level prefix.
      const std::string message = std::string(c.message).substr(std::string("FATAL: ").size());
      EXPECT_TRUE(basin.Logged(message)) << c.what << "\n" << basin.Console();
      // After a refusal there is no built model to ask, so the checks below are for accepted
      // sections.
      continue;
    }
    // Methods above 4 need the additional parameters and bring grids of their own. The outflow
    // grid is there for either kind.
    const bool extended = c.section.method > 4;
    EXPECT_EQ(basin.Registered("snowtemp"), extended) << c.what;
    EXPECT_EQ(basin.Registered("elev_order_row"), extended) << c.what;
    EXPECT_TRUE(basin.Registered("snowcover_outflow")) << c.what;
    EXPECT_EQ(basin.Model().GetSnowMethod(), c.section.method);
  }
}

TEST(SnowSettingsTest, MissingGridsEndWith33AndAMissingIceFirnSectionWith17) {
  {
    // The accepted counterpart: with its input grid present, method 2 builds without an error.
    test::TempDir dir;
    SnowTestBasin basin(dir);
    SnowSection s;
    s.method = 2;
    basin.Build(s);  // wind_speed registered
    EXPECT_EQ(basin.Model().GetSnowMethod(), 2);
  }
  {
    // Without zonegrid_soilmodel construction ends before the section is read.
    test::TempDir dir;
    SnowTestBasin basin(dir, "other.ctl");
    // The registry is changed through the settings before Build, since construction is where the
    // grid is looked up.
    SubModelSettings& settings = basin.Settings();
    SnowSection s;
    s.C0 = "unreadable";  // would end with 17 if it were read
    // Rename the soil-model zone grid so that it cannot be found.
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      GridRecord& r = (*settings.registry)[index];
      if (r.internalName == "zonegrid_soilmodel") r.internalName = "zonegrid_unused";
    }
    // Code 33 and not 17 shows the order: the missing grid ends construction before the unreadable
    // C0 is reached.
    EXPECT_EQ(ErrorCodeOf([&] { basin.Build(s); }), 33);
  }
  {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    // Registering an ice_firn grid is enough to make the [ice_firn] section required, even when no
    // cell holds ice. The section text passed to Build has none, so the reader ends with 17 and
    // names the section.
    basin.Grid("ice_firn", 0.0);
    EXPECT_EQ(ErrorCodeOf([&] { basin.Build(SnowSection{}); }), 17);
    EXPECT_TRUE(basin.Logged("[ice_firn]"));
  }
}

TEST(SnowSettingsTest, ThresholdsContradictingEachOtherSetT0RToT0) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  SnowSection s;
  // T0R lies below T0, which the model resolves by raising T0R to 1 and logging it. With a
  // transition zone of 0 there is no range in which rain and snow mix.
  s.T0 = "1";
  s.T0R = "0";
  s.transzone = "0";
  basin.Build(s);
  EXPECT_TRUE(basin.Logged("T0R was set to T0!"));
  // With T0R now 1: 0.5 deg C falls as snow.
  basin.Force(1);
  // Set after Force so that the uniform values replace the forcing. At 0.5 deg C, below the raised
  // threshold of 1, the full 4 mm must count as snow; under the T0R of 0 from the section it would
  // not be all snow.
  basin.Grid("temperature", 0.5);
  basin.Grid("precipitation", 4.0);
  basin.Model().RunTimeStep(ModelDate{1, 1, 1, 2020});
  EXPECT_EQ(basin.Own("snow_fraction")[1][1], 4.0);

  test::TempDir dir2;
  SnowTestBasin equal(dir2);
  // Equal thresholds do not contradict each other: the correction applies when T0R is below T0 and
  // must stay silent here.
  s.T0R = "1";
  equal.Build(s);
  EXPECT_FALSE(equal.Logged("T0R was set to T0!"));
}

TEST(SnowSettingsTest, MethodOutsideTheRangeIsAcceptedWithAWarning) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  SnowSection s;
  // A method number outside the range is not an error: Build completes and the log entry is the
  // sole sign of it.
  s.method = 15;
  basin.Build(s);
  EXPECT_TRUE(basin.Logged("snow_model: method 15 is none of the methods 1 to 14"));
}

// Per cell and step, over snow evaporation and the snow step together:
//   change of solid + liquid = snowfall + rain - outflow - evaporation + deposition + mobile - input.
TEST(SnowModelTest, MassBalanceClosesPerCellForEveryMethod) {
  for (const int minutes : {60, 1440}) {
    // The range ends at 15 on purpose of coverage: that number is outside 1 to 14 but accepted, so
    // its balance has to close as well.
    for (int method = 1; method <= 15; ++method) {
      test::TempDir dir;
      SnowTestBasin basin(dir);
      // The interval is given twice, to the basin and to the section, and the two must agree;
      // otherwise forcing and model would work with different step lengths.
      basin.SetStepMinutes(minutes);
      SnowSection s;
      s.method = method;
      s.minutes = minutes;
      basin.Build(s);
      for (int k = 0; k < 60; ++k) {
        basin.Force(k);
        // Storages are taken after the forcing and before the step. Cells outside the domain are
        // kept in the list so that its order stays plain row by row.
        std::vector<double> before;
        for (int i = 1; i <= SnowTestBasin::kRows; ++i)
          for (int j = 1; j <= SnowTestBasin::kColumns; ++j)
            before.push_back(basin.Own("snowstorage_solid")[i][j] + basin.Own("snowstorage_liquid")[i][j]);
        basin.Step(test::DateOfStep(k, minutes));
        std::size_t n = 0;
        for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
          // `n` advances in the loop header, so it also moves on when `continue` skips a cell
          // outside the domain, and before[n] stays paired with cell (i, j).
          for (int j = 1; j <= SnowTestBasin::kColumns; ++j, ++n) {
            if (!basin.InDomain(i, j)) continue;
            const SnowBalanceTerms t = basin.Model().BalanceTermsOfCell(i, j);
            const double change = t.storage - before[n];
            const double terms =
                t.snowfall + t.rain - t.outflow - t.evaporation + t.deposition + t.mobile - t.input;
            // The tolerance grows with the pack: 1e-10 for an empty cell, 1.01e-8 for 100 mm
            // stored. An ASSERT ends the test at the first cell that does not close, which keeps
            // one error from repeating over thousands of steps.
            ASSERT_NEAR(change, terms, 1e-10 * (1.0 + t.storage))
                << "method " << method << ", " << minutes << " min, step " << k << ", cell " << i << "," << j;
            ASSERT_GE(basin.Own("snowstorage_solid")[i][j], 0.0);
            // Liquid water may fall below 0 by rounding, up to 1e-12; the solid storage has no
            // such allowance.
            ASSERT_GE(basin.Own("snowstorage_liquid")[i][j], -1e-12);
            ASSERT_DOUBLE_EQ(basin.Own("snow_storage_total")[i][j], t.storage);
          }
        }
      }
    }
  }
}

// Method 9 on a daily step, DI 0.5, P 10 mm, all snow in both parts: the
// pack gains 15 mm and precipitation becomes 15 mm, once.
TEST(SnowModelTest, DepositionIndexRaisesThePrecipitationOnceOnDailySteps) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  SnowSection s;
  s.method = 9;
  // A daily step has a day and a night part, each with its own temperature. Raising the
  // precipitation by half in one part after the other would give 10 * 1.5 * 1.5 = 22.5 mm; the
  // test demands 10 * 1.5 = 15 mm.
  s.minutes = 1440;
  basin.Grid("slope_angle", 0.0);  // no slides
  basin.Build(s);
  basin.Grid("temperature", -10.0);
  // Both temperatures are far below freezing, so neither part of the day may produce rain or melt.
  basin.Grid("temperature_night", -12.0);
  basin.Grid("precipitation", 10.0);
  basin.Model().RunTimeStep(ModelDate{24, 10, 1, 2020});
  EXPECT_NEAR(basin.Own("snowstorage_solid")[1][1], 15.0, 1e-12);
  // The model writes the raised amount back into the precipitation grid, so modules that read it
  // later in the step see 15 mm and not the 10 mm set above.
  EXPECT_NEAR(basin.At("precipitation")[1][1], 15.0, 1e-12);
  EXPECT_NEAR(basin.Own("snow_fraction")[1][1], 15.0, 1e-12);
  EXPECT_EQ(basin.Own("rain_fraction")[1][1], 0.0);
}

TEST(SnowModelTest, SnowDaysAgeAndAlbedo) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  // One model runs through three hourly steps here, so each step builds on the pack left by the
  // one before.
  SnowSection s;  // method 1, hourly
  basin.Build(s);
  basin.Grid("temperature", -5.0);
  basin.Grid("precipitation", 5.0);
  basin.Grid("albedo", 0.2);
  // ModelDate takes hour, day, month and year; the three steps are hours 1, 2 and 3 of 5 January.
  basin.Model().RunTimeStep(ModelDate{1, 5, 1, 2020});
  // 5 mm exactly: no snow day, the land-use albedo stays.
  EXPECT_EQ(basin.Own("days_snow")[1][1], 0.0);
  EXPECT_EQ(basin.At("albedo")[1][1], 0.2);
  // Age is counted in days, so an hour adds 1/24. It grows here although snow fell, because the
  // pack has not passed 5 mm.
  EXPECT_DOUBLE_EQ(basin.Own("snow_age")[1][1], 1.0 / 24.0);
  basin.Model().RunTimeStep(ModelDate{2, 5, 1, 2020});
  // 10 mm of fresh snow: a snow day of 1/24, age 0, albedo at its maximum.
  EXPECT_DOUBLE_EQ(basin.Own("days_snow")[1][1], 1.0 / 24.0);
  EXPECT_EQ(basin.Own("snow_age")[1][1], 0.0);
  EXPECT_DOUBLE_EQ(basin.At("albedo")[1][1], 0.9);
  basin.Grid("precipitation", 0.0);
  basin.Model().RunTimeStep(ModelDate{3, 5, 1, 2020});
  // Without new snow the age is 1/24 day. The albedo falls from its maximum 0.9 toward 0.45: 0.45
  // + 0.45 * exp(-0.005) is about 0.8978.
  EXPECT_NEAR(basin.At("albedo")[1][1], 0.45 + 0.45 * std::exp(-0.12 / 24.0), 1e-12);
}

// A snow-free cell takes the albedo of its land use on the day at its own
// altitude, at the start and at the end of the step, also where its
// neighbours in the row share the land use at other altitudes; a cell
// without an entry keeps its albedo.
TEST(SnowModelTest, SnowFreeCellsTakeTheLanduseAlbedoAtTheirOwnAltitude) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  // The table starts with one unused entry at index 0, so the land-use codes 1 and 2 are directly
  // the indices of the two entries added next.
  LanduseTable table(1);
  // The two entries differ in fixpoint days, in albedos and in the sign of their altitude term, so
  // taking the wrong entry or shifting the wrong way gives a different albedo.
  table.push_back(test::FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {0.1, 0.3}, 0.02));
  table.push_back(test::FixpointEntry(LanduseMethod::kVariableDayCount, {120, 300}, {0.25, 0.15}, -0.01));
  // The settings hold a pointer to the table and not a copy, and it is set before Build.
  basin.Settings().landuseTable = &table;
  SnowSection s;
  s.minutes = 1440;
  basin.Build(s);
  // Warm and dry from a cold start, so no cell gets snow and the land-use albedo applies
  // everywhere.
  basin.Grid("temperature", 5.0);
  basin.Grid("temperature_night", 1.0);
  basin.Grid("precipitation", 0.0);
  basin.Grid("albedo", 0.2);
  // A chessboard of codes: (1, 1) gets 1, (1, 2) gets 2, (1, 3) gets 1 again. In each row the
  // cells that share a code lie two columns apart, at altitudes of their own.
  for (int i = 1; i <= SnowTestBasin::kRows; ++i)
    for (int j = 1; j <= SnowTestBasin::kColumns; ++j) basin.At("landuse1")[i][j] = (i + j) % 2 == 0 ? 1.0 : 2.0;
  // The table has indices 0 to 2. This cell must be passed over without an error and keep the 0.2
  // set above.
  basin.At("landuse1")[2][3] = 7.0;  // no such entry
  // 10 May 2020 is day 131, between the first and second fixpoint day of both entries, where a
  // shift of those days changes the albedo.
  const ModelDate date{24, 10, 5, 2020};
  basin.Model().RunTimeStep(date);
  int shifted = 0;
  for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
    for (int j = 1; j <= SnowTestBasin::kColumns; ++j) {
      if (!basin.InDomain(i, j)) continue;
      SCOPED_TRACE(::testing::Message() << "cell (" << i << ", " << j << ")");
      const double code = basin.At("landuse1")[i][j];
      if (code == 7.0) {
        EXPECT_EQ(basin.At("albedo")[i][j], 0.2);
        continue;
      }
      const LanduseTableEntry& e = table[static_cast<std::size_t>(code)];
      const double altitude = basin.At("[elevation_model]")[i][j];
      // The expected value comes from the table entry itself, called with the cell's own altitude.
      // Since the model must make the same calculation, the comparison is exact.
      const double expected = e.GetAlbedo(nullptr, 10, 5, 2020, 1, altitude, i, j);
      EXPECT_EQ(basin.At("albedo")[i][j], expected);
      // The altitude moves the fixpoint days: the value differs from the one at the base height.
      if (expected != e.GetAlbedo(nullptr, 10, 5, 2020, 1, 400.0, i, j)) ++shifted;
    }
  }
  // Guards the test itself: if altitude hardly mattered, a model that ignored it would pass the
  // comparisons above. So at least 8 cells must differ from their value at 400.
  EXPECT_GE(shifted, 8);
}

TEST(SnowModelTest, ResponseUnitCellsEndTheStepWithTheirMastersValues) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  HruList units;
  // Index 0 is a placeholder, so the unit number is the index of its record. Unit 1 has its master
  // at (1, 1) and unit 2 at (2, 3), matching the master grid filled below.
  units.units = {HruRecord{}, HruRecord{1, "a", 1, 1}, HruRecord{2, "b", 2, 3}};
  basin.Settings().spinUp = 1;
  basin.Settings().hrus = &units;
  Matrix& unit = basin.Grid("HydrologicResponseUnits", 1.0);
  Matrix& master = basin.Grid("MasterHydrologicResponseUnits", kNodata);
  for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
    // Columns 1 and 2 stay in unit 1, columns 3 and 4 belong to unit 2. The lookup of the masters
    // in the checks relies on this split.
    for (int j = 3; j <= SnowTestBasin::kColumns; ++j) unit[i][j] = 2.0;
  }
  master[1][1] = 1.0;
  master[2][3] = 2.0;
  SnowSection s;
  s.method = 6;
  basin.Build(s);
  for (int k = 0; k < 5; ++k) {
    basin.Force(k);
    basin.Model().RunTimeStep(test::DateOfStep(k, 60));
  }
  for (const char* name : {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "snow_age", "snowtemp",
                           "surftemp", "snowcover_outflow", "snow_fraction"}) {
    for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
      for (int j = 1; j <= SnowTestBasin::kColumns; ++j) {
        if (!basin.InDomain(i, j)) continue;
        // For example, cell (3, 4) lies in unit 2 and is compared with its master (2, 3). A master
        // is compared with itself.
        const int mi = j <= 2 ? 1 : 2;
        const int mj = j <= 2 ? 1 : 3;
        EXPECT_EQ(basin.Own(name)[i][j], basin.Own(name)[mi][mj]) << name << " " << i << "," << j;
      }
    }
  }
  // Equal grids would prove little if they were all 0, so the master must hold snow after the five
  // steps.
  EXPECT_GT(basin.Own("snowstorage_solid")[1][1], 0.0);
  // Unit 7 has no record. The change is made after the build and five good steps, so the error
  // shows that the unit grid is looked up again in a running model.
  unit[3][2] = 7.0;
  EXPECT_EQ(ErrorCodeOf([&] { basin.Model().RunTimeStep(ModelDate{6, 1, 1, 2020}); }), 76);
  EXPECT_TRUE(basin.Logged("hydrologic response unit 7"));
}

// Flattens the state in a fixed order of grids and cells, so two runs can be compared with ==.
// That comparison is exact, and a NaN in either run makes it fail because NaN is not equal to
// itself. It needs a method above 4, since snowtemp is not registered below that.
std::vector<double> StateGrids(SnowTestBasin& basin) {
  std::vector<double> values;
  for (const char* name : {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow", "snow_age",
                           "snowtemp", "surftemp", "snowcover_outflow", "input_mass", "deposition"}) {
    for (int i = 1; i <= SnowTestBasin::kRows; ++i)
      for (int j = 1; j <= SnowTestBasin::kColumns; ++j) values.push_back(basin.Own(name)[i][j]);
  }
  return values;
}

void RunSteps(SnowTestBasin& basin, int first, int last, int minutes) {
  for (int k = first; k < last; ++k) {
    basin.Force(k);
    basin.Step(test::DateOfStep(k, minutes));
  }
}

// The slide shares are grids that a periodic reload (or a coupling
// partner) rewrites in place during the run: from the step after the
// rewrite the slides follow the new shares; rewriting the same values
// leaves every grid as it was.
TEST(SnowModelTest, SlidesFollowReloadedSlideFractions) {
  constexpr int kSteps = 30;
  constexpr int kReloadStep = 10;
  SnowSection s;
  s.method = 6;
  // Each run has its own directory, basin and control file; the three differ solely in what
  // `reload` does.
  auto run = [&](const char* control, auto&& reload) {
    test::TempDir dir;
    SnowTestBasin basin(dir, control);
    basin.Build(s);
    for (int k = 0; k < kSteps; ++k) {
      // The rewrite comes before the forcing of step 10, so steps 0 to 9 are the same in all runs
      // and step 10 is the first with the new shares.
      if (k == kReloadStep) reload(basin);
      basin.Force(k);
      basin.Step(test::DateOfStep(k, 60));
    }
    return StateGrids(basin);
  };
  const std::vector<double> plain = run("a.ctl", [](SnowTestBasin&) {});
  const std::vector<double> same = run("b.ctl", [](SnowTestBasin& b) {
    // Writes 0.4, 0.1, 0.1, 0.4, the shares the grids already hold, so the act of rewriting is
    // tested without a change of value.
    for (int k = 1; k <= 4; ++k) b.Grid("slidefraction" + std::to_string(k), k == 1 || k == 4 ? 0.4 : 0.1);
  });
  // Everything toward the west neighbour (column - 1).
  const std::vector<double> west = run("c.ctl", [](SnowTestBasin& b) {
    for (int k = 1; k <= 4; ++k) b.Grid("slidefraction" + std::to_string(k), k == 2 ? 1.0 : 0.0);
  });
  // The two checks complement each other: the first fails if a rewrite by itself disturbs the
  // state, the second if the model goes on using shares it took over at the start.
  EXPECT_EQ(same, plain);
  EXPECT_NE(west, plain);
}

// Two halves with the storage grids written and read back (read switch 1)
// equal the continuous run bit for bit; 1 and 8 threads give the same grids.
TEST(SnowModelTest, WarmStartAndThreadCountLeaveTheResultUnchanged) {
  constexpr int kSteps = 40;
  for (const int minutes : {60, 1440}) {
    SnowSection s;
    s.method = 6;
    s.minutes = minutes;
    // One directory is shared by all runs of this interval, because the second half reads the
    // files of the first. Hence each basin has its own control file name.
    test::TempDir dir;
    SnowTestBasin continuous(dir, "a.ctl");
    continuous.SetStepMinutes(minutes);
    continuous.Build(s);
    RunSteps(continuous, 0, kSteps, minutes);

    SnowTestBasin first(dir, "b.ctl");
    first.SetStepMinutes(minutes);
    first.Build(s);
    RunSteps(first, 0, kSteps / 2, minutes);
    // These seven grids are the state a warm start needs. Outflow, input mass and deposition are
    // compared at the end too but not handed over, so no step may depend on their values from the
    // step before. A new grid that carries state between steps has to be added here and to
    // StateGrids.
    const std::vector<std::pair<const char*, const char*>> stored = {
        {"snowstorage_solid", "solid.bin"}, {"snowstorage_liquid", "liquid.bin"}, {"snow_storage_total", "total.bin"},
        {"days_snow", "days.bin"},          {"snow_age", "age.bin"},              {"snowtemp", "snowtemp.bin"},
        {"surftemp", "surftemp.bin"}};
    for (const auto& [name, file] : stored) first.Model().WriteGrid(dir.File(file), first.Own(name), false, true);

    SnowSection warm = s;
    // Set on a copy, because the runs for the thread counts below must start cold with `s`.
    warm.readSwitch = 1;
    SnowTestBasin second(dir, "c.ctl");
    second.SetStepMinutes(minutes);
    second.Build(warm);
    // Continues at step 20, so that forcing and dates follow on from the first half.
    RunSteps(second, kSteps / 2, kSteps, minutes);
    EXPECT_EQ(StateGrids(second), StateGrids(continuous)) << minutes;

    std::vector<std::vector<double>> byThreads;
    for (const int threads : {1, 8}) {
      // Changes the thread count of the whole process for the parallel regions that follow, which
      // is why it is set again after the loop.
      omp_set_num_threads(threads);
      SnowTestBasin run(dir, "t" + std::to_string(threads) + ".ctl");
      run.SetStepMinutes(minutes);
      run.Build(s);
      RunSteps(run, 0, kSteps, minutes);
      byThreads.push_back(StateGrids(run));
    }
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_EQ(byThreads[0], byThreads[1]) << minutes;
    // Ties both thread counts to the run at the top, which used the thread count in force at that
    // time.
    EXPECT_EQ(byThreads[0], StateGrids(continuous)) << minutes;
  }
}

// Zone means (zones 1 and 2) of the sum of the named grids over the domain cells.
std::array<double, 2> ZoneMeans(SnowTestBasin& basin, const std::vector<std::string>& grids) {
  // Zone codes 1 and 2 become indices 0 and 1. Several grids are added up per cell but the cell is
  // counted once, so for solid and liquid storage the result is the mean of their sum. Each zone
  // needs at least one domain cell, or the division gives no usable mean.
  std::array<double, 2> sum{};
  std::array<int, 2> cells{};
  for (int i = 1; i <= SnowTestBasin::kRows; ++i) {
    for (int j = 1; j <= SnowTestBasin::kColumns; ++j) {
      if (!basin.InDomain(i, j)) continue;
      const std::size_t zone = static_cast<std::size_t>(basin.At("[zone_grid]")[i][j]) - 1;
      for (const std::string& name : grids) sum[zone] += basin.Own(name)[i][j];
      ++cells[zone];
    }
  }
  return {sum[0] / cells[0], sum[1] / cells[1]};
}

// The zone columns of a statistics file with a row per step.
std::vector<std::array<double, 2>> ZoneColumns(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // Three header lines come before the first row of values.
  for (int header = 0; header < 3; ++header) std::getline(in, line);
  std::vector<std::array<double, 2>> rows;
  while (std::getline(in, line)) {
    std::istringstream values(line);
    double date[4];
    std::array<double, 2> zones{};
    values >> date[0] >> date[1] >> date[2] >> date[3] >> zones[0] >> zones[1];
    // Four date fields and two zone values are read; anything after them is ignored. A bad row is
    // reported without ending the test and is still stored, so the later check of the row count
    // remains meaningful.
    if (!values) ADD_FAILURE() << "unreadable row: " << line;
    rows.push_back(zones);
  }
  return rows;
}

// Each statistic holds the step's zone means of its grids, whether it is
// taken in the cell loop (method 1) or after the slides (method 6, which
// fill deposition and mobile mass), and its file is the same on 1 and 8
// threads.
TEST(SnowModelTest, StatisticsHoldTheZoneMeansOfEachStepOnAnyThreadCount) {
  constexpr int kSteps = 30;
  struct Case {
    int method;
    std::vector<std::pair<std::string, std::vector<std::string>>> files;  // file, grids summed
  };
  // The grids listed with each file are what the statistic must equal: storage, for example, is
  // the mean of solid plus liquid, not of one of them.
  const std::vector<Case> cases = {
      {1, {{"storage.txt", {"snowstorage_solid", "snowstorage_liquid"}}, {"outflow.txt", {"snowcover_outflow"}}}},
      {6,
       {{"storage.txt", {"snowstorage_solid", "snowstorage_liquid"}},
        {"deposition.txt", {"deposition"}},
        {"mobile.txt", {"mobile_mass"}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> texts;
    for (const int threads : {1, 8}) {
      omp_set_num_threads(threads);
      test::TempDir dir;
      SnowTestBasin basin(dir);
      SnowSection s;
      s.method = c.method;
      s.statisticCode = "2001";
      basin.Build(s);
      // Indexed by file, step and zone, in the order of the rows and columns of the files.
      std::vector<std::vector<std::array<double, 2>>> means(c.files.size());
      double depositionSum = 0.0;
      for (int k = 0; k < kSteps; ++k) {
        basin.Force(k);
        basin.Step(test::DateOfStep(k, 60));
        // Has to be taken right after the step, since the next one overwrites the grids.
        for (std::size_t f = 0; f < c.files.size(); ++f) means[f].push_back(ZoneMeans(basin, c.files[f].second));
        if (c.method == 6) {
          const std::array<double, 2> deposition = ZoneMeans(basin, {"deposition"});
          depositionSum += deposition[0] + deposition[1];
        }
      }
      if (c.method == 6) {
        // Without any deposition, the statistics of the slides would match as rows of zeros and
        // show nothing.
        EXPECT_GT(depositionSum, 0.0) << "the slides moved no snow";
      }
      // Comes before the files are read, as the test expects a row for each of the 30 steps in
      // them.
      basin.Model().FlushStatistics();
      texts.emplace_back();
      for (std::size_t f = 0; f < c.files.size(); ++f) {
        texts.back().push_back(test::ReadFile(dir.File(c.files[f].first)));
        const std::vector<std::array<double, 2>> rows = ZoneColumns(texts.back().back());
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kSteps)) << c.files[f].first;
        for (int k = 0; k < kSteps; ++k) {
          for (std::size_t z = 0; z < 2; ++z) {
            // The tolerance is slightly more than half a unit in the third decimal, which leaves
            // room for values written with three decimals.
            EXPECT_NEAR(rows[k][z], means[f][k][z], 0.00051)
                << "method " << c.method << ", " << c.files[f].first << ", step " << k << ", zone " << z + 1;
          }
        }
      }
    }
    omp_set_num_threads(omp_get_num_procs());
    // The texts are compared as a whole and without tolerance, so the order of summation must not
    // depend on the number of threads.
    EXPECT_EQ(texts[0], texts[1]) << "method " << c.method;
  }
}

TEST(SnowModelTest, MaxDepositionBorrowedOrCreated) {
  {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    // Registered before Build, so the model finds the grid and uses it. The value 7 must survive
    // construction, which would otherwise fill the grid from slope and factor.
    basin.Grid("max_deposition", 7.0);
    SnowSection s;
    s.method = 6;
    basin.Build(s);
    EXPECT_EQ(basin.At("max_deposition")[1][1], 7.0);
    basin.Model().ReleaseMemory();
    EXPECT_TRUE(basin.Registered("max_deposition"));  // borrowed: stays with its owner
  }
  {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    SnowSection s;
    s.method = 6;
    s.maxDepositionSlope = "0";  // only flat cells keep the factor
    // Cell (1, 1) is flat and within the limit of 0, so it keeps 1; cell (1, 2) with slope 20 is
    // above it and gets 0.
    basin.Grid("slope_angle", 0.0)[1][2] = 20.0;
    basin.Build(s);
    EXPECT_EQ(basin.Own("max_deposition")[1][1], 1.0);
    EXPECT_EQ(basin.Own("max_deposition")[1][2], 0.0);
  }
}

// Returns the whole file as text. A file that cannot be opened gives an empty string and no error,
// so a missing file shows up in the comparison that follows.
std::string ReadFile(const std::string& name) {
  std::ifstream file(name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(SnowStorageContentTest, ReadModesAndTheSectionWrittenAtTheEnd) {
  struct Case {
    int readMode;
    bool written;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{4, false}}) {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    basin.Build(SnowSection{});
    // An entry of another module stands in the file first, so the test can see whether writing
    // keeps it.
    dir.Write("storage.txt", "[routing]\n");
    basin.Model().SetQg(nullptr);
    // Besides reading, this call settles what happens at the end: the mode and the file name are
    // remembered. Modes 0 and 1 lead to a section being written, 2 and 4 do not.
    basin.Model().ReadStorageContent("storage.txt", c.readMode);
    // Releasing the model is what triggers the writing, so the file is read after this line.
    basin.Model().ReleaseMemory();
    const std::string text = ReadFile(dir.File("storage.txt"));
    const std::string section = "[snow_model]\n2 (number of subasins)\n";
    EXPECT_EQ(text.find(section) != std::string::npos, c.written) << c.readMode << "\n" << text;
    if (c.written) {
      // rfind with start position 0 can match at the beginning alone, so this is a test for
      // "starts with": the earlier text is still in front.
      EXPECT_EQ(text.rfind("[routing]\n", 0), 0u);  // appended
    }
  }
}

TEST(SnowStorageContentTest, MismatchEndsWith71AndAnUnwritableFileWith11) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  basin.Build(SnowSection{});
  // The value from the control file is passed as a number and the one from the storage file as
  // text, so text that is no number could be reported as well.
  EXPECT_EQ(ErrorCodeOf([&] { basin.Model().StorageContentMismatch("number of subbasins", 20, "21"); }), 71);
  EXPECT_TRUE(basin.Logged(
      "(snow model) error in storage file content reading number of subbasins:\nvalue in actual control is:   "
      "20\nbut value in storage file is: 21\nTavrin throws..."));
  basin.Model().SetQg(nullptr);
  // The directory does not exist. Reading from it in mode 1 is tolerated; the error comes when the
  // content has to be written there.
  basin.Model().ReadStorageContent("no_such_dir/storage.txt", 1);
  EXPECT_EQ(ErrorCodeOf([&] { basin.Model().WriteStorageContent(true); }), 11);
}

TEST(SnowModelTest, InactiveModuleDoesNothing) {
  test::TempDir dir;
  SnowTestBasin basin(dir);
  // Written by hand because this test does not use Build: the section has flow control 0 and none
  // of the lines an active model needs.
  dir.Write("run.ctl_0.$$$", "[snow_model]\n0 flow control\n60 time interval\n");
  StatisticsTable statistics;
  schneemodellklasse model(&basin.Log(), statistics, 200, basin.Settings());
  // A switched-off model returns a null pointer for its storage grid, so callers have to check
  // before they use it. Its method is 0.
  EXPECT_EQ(model.GetSolidSnowStorage(), nullptr);
  EXPECT_EQ(model.GetSnowMethod(), 0);
  // Must return without touching a grid, since none was registered for it.
  model.RunTimeStep(ModelDate{1, 1, 1, 2020});
  EXPECT_FALSE(basin.Registered("snowstorage_solid"));
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(SnowLakeTest, LakeCellsReceiveRainAndAMissingPondingGridEndsWith28) {
  const std::string lakeSection = "\n[lake_model]\n1 flow control parameter for lakes\n";
  {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    basin.Build(SnowSection{});
    // Without a lake_codes grid this is no error: the model logs a message and leaves the lake
    // switch at 0.
    basin.Model().ReadLakeParameters("[lake_model]");  // no lake_codes: lakes stay off
    EXPECT_EQ(basin.Model().LakeSwitch(), 0);
    EXPECT_TRUE(basin.Logged("no LAKE-grid was found in snow_model"));
  }
  {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    // One lake cell, (1, 1), with its ponding storage. Both grids are registered before the lake
    // parameters are read, which is when they are looked for.
    basin.Grid("lake_codes", 0.0)[1][1] = 3.0;
    basin.Grid("ponding_storage", 0.0)[1][1] = 10.0;
    basin.Build(SnowSection{});
    // The control file is rewritten after Build with the lake section added, and the snow section
    // is kept in front of it.
    dir.Write("run.ctl_0.$$$", SnowSection{}.Text() + lakeSection);
    basin.Model().ReadLakeParameters("[lake_model]");
    EXPECT_EQ(basin.Model().LakeSwitch(), 1);
    // At -20 deg C the 4 mm would be snow anywhere. The lake cell must still receive them as rain,
    // while its neighbour (1, 2) receives snow.
    basin.Grid("temperature", -20.0);
    basin.Grid("precipitation", 4.0);
    basin.Model().RunTimeStep(ModelDate{1, 1, 1, 2020});
    EXPECT_EQ(basin.Own("rain_fraction")[1][1], 4.0);
    EXPECT_EQ(basin.Own("snow_fraction")[1][2], 4.0);
  }
  {
    test::TempDir dir;
    SnowTestBasin basin(dir);
    // Lake codes without a ponding_storage grid: unlike missing lake codes, this ends with an
    // error.
    basin.Grid("lake_codes", 1.0);
    basin.Build(SnowSection{});
    dir.Write("run.ctl_0.$$$", SnowSection{}.Text() + lakeSection);
    EXPECT_EQ(ErrorCodeOf([&] { basin.Model().ReadLakeParameters("[lake_model]"); }), 28);
  }
}

}  // namespace
}  // namespace tavrin
