#include <gtest/gtest.h>

#include <omp.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/memory_handling.h"
#include "framework/model_error.h"
#include "framework/parallel_rows.h"
#include "support/control_file_reader_test.h"
#include "support/temp_dir.h"
#include "tables/landuse_day_values.h"
#include "tables/landuse_entry_builder.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {
namespace {

using test::FixpointEntry;

TEST(DayOfYear, GregorianLeapYearsAndUncheckedDays) {
  const struct {
    int day, month, year, expected;
  } cases[] = {
      {31, 12, 2000, 366}, {31, 12, 1900, 365}, {1, 3, 2004, 61},    {1, 3, 2100, 60}, {1, 3, 2000, 61},
      {1, 1, 2023, 1},     {29, 2, 2023, 60},   {32, 12, 2001, 366},  // the day is not compared with its month
      {1, 13, 2001, 335},                                             // at most eleven months are summed
      {0, 1, 2001, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanduseTableEntry::DayOfYear(c.day, c.month, c.year), c.expected)
        << c.day << "." << c.month << "." << c.year;
  }
  EXPECT_EQ(test::ErrorCodeOf([] { LanduseTableEntry::DayOfYear(33, 12, 2001); }), 150);
  EXPECT_EQ(test::ErrorCodeOf([] { LanduseTableEntry::DayOfYear(-1, 1, 2001); }), 150);
}

class Phenology : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  memory_handling memory_;
};

TEST_F(Phenology, AltitudeShiftsFixpointDaysAndTruncatesTowardZero) {
  const LanduseTableEntry e = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {1, 3}, 0.02);
  std::vector<int> days(3);
  e.ComputeFixpointDays(&log_, -1, 1400.0, days);
  EXPECT_EQ(days, (std::vector<int>{-166, 120, 220}));  // element 0 stays unshifted
  e.ComputeFixpointDays(&log_, -1, 399.0, days);        // -0.02 days truncate to 0
  EXPECT_EQ(days, (std::vector<int>{-166, 100, 200}));
  e.ComputeFixpointDays(&log_, -1, 0.0, days);  // -8 days
  EXPECT_EQ(days, (std::vector<int>{-166, 92, 192}));
  // The entry's own lists are left as read.
  EXPECT_EQ(e.ActualDays, e.JulDays);
}

// The altitudes at which the search finds the same place: the 50 m steps
// of a 0.02 d/m shift (truncated toward zero, so one step spans -50..50 m
// around the base), narrowed by a second fixpoint's -0.01 d/m, the own
// altitude alone on a step, the whole range without any shift.
TEST_F(Phenology, SameDayAltitudesLieWithinTheStepsOfEveryShift) {
  LanduseTableEntry shifted = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {1, 3}, 0.02);
  LanduseTableEntry mixed = shifted;
  mixed.AltDep[2] = -0.01;  // steps of 100 m
  const LanduseTableEntry flat = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {1, 3}, 0.0);
  const struct {
    const LanduseTableEntry* entry;
    double altitude, lowest, highest;
  } cases[] = {
      {&shifted, 425.0, 350.0, 450.0},  {&shifted, 380.0, 350.0, 450.0}, {&shifted, 1420.0, 1400.0, 1450.0},
      {&shifted, 340.0, 300.0, 350.0},  {&mixed, 1420.0, 1400.0, 1450.0}, {&mixed, 480.0, 450.0, 500.0},
      {&shifted, 450.0, 450.0, 450.0},  // on a step: just the altitude
      {&flat, 425.0, 400.0 - 1e5, 400.0 + 1e5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "altitude " << c.altitude << " shift " << c.entry->AltDep[2]);
    const LanduseTableEntry& e = *c.entry;
    const auto found = e.FindDayAmongFixpoints(150, 1, 1, 1, c.altitude);
    const LanduseTableEntry::AltitudeRange range = e.SameDayAltitudes(found, 1, 1, c.altitude);
    EXPECT_NEAR(range.lowest, c.lowest, 1e-3);
    EXPECT_NEAR(range.highest, c.highest, 1e-3);
    EXPECT_LE(range.lowest, c.altitude);
    EXPECT_GE(range.highest, c.altitude);
    for (double x : {range.lowest, range.highest, (range.lowest + range.highest) / 2})
      EXPECT_EQ(e.FindDayAmongFixpoints(150, 1, 1, 1, x), found) << "at " << x;
  }
  // Just outside the range the place differs.
  const auto found = shifted.FindDayAmongFixpoints(150, 1, 1, 1, 425.0);
  EXPECT_NE(shifted.FindDayAmongFixpoints(150, 1, 1, 1, 450.0), found);
  EXPECT_NE(shifted.FindDayAmongFixpoints(150, 1, 1, 1, 350.0), found);
}

TEST_F(Phenology, InterpolatesBetweenFixpointsAndWrapsIntoThePreviousYear) {
  const LanduseTableEntry plain = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {1, 3});
  const LanduseTableEntry shifted = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {1, 3}, 0.02);
  // Values by hand: the line through (day, value) pairs of the fixpoints;
  // after day 200 towards day 100 of the next year, i.e. from day -166 (3)
  // to day 100 (1) on the shifted axis d - 366.
  const struct {
    const LanduseTableEntry* entry;
    int day;
    double altitude;
    double expected;
  } cases[] = {
      {&plain, 150, 400.0, 2.0},
      {&plain, 100, 400.0, 1.0},
      {&plain, 200, 400.0, 3.0},
      {&plain, 101, 400.0, 1.0 + 2.0 * 1.0 / 100.0},
      {&plain, 250, 400.0, 3.0 - 2.0 * 50.0 / 266.0},
      {&plain, 50, 400.0, 3.0 - 2.0 * 216.0 / 266.0},
      {&plain, 366, 400.0, 3.0 - 2.0 * 166.0 / 266.0},
      {&plain, 1, 400.0, 3.0 - 2.0 * 167.0 / 266.0},
      // 1400 m: fixpoints at days 120 and 220; the wrap starts from the
      // unshifted day -166 of the last fixpoint.
      {&shifted, 170, 1400.0, 2.0},
      {&shifted, 110, 1400.0, 3.0 - 2.0 * 276.0 / 286.0},
      {&shifted, 250, 1400.0, 3.0 - 2.0 * 50.0 / 286.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(c.entry->GetLAI(&log_, c.day, 1, 1, 1, c.altitude), c.expected)
        << "day " << c.day << " at " << c.altitude << " m";
  }
  EXPECT_EQ(plain.FindFixpoint(&log_, 100, -1, 400.0), 1);
  EXPECT_EQ(plain.FindFixpoint(&log_, 101, -1, 400.0), 2);
  EXPECT_EQ(plain.FindFixpoint(&log_, 201, -1, 400.0), 3);
}

TEST_F(Phenology, EveryParameterUsesItsOwnList) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {0, 0});
  e.Albedo = {3, 1, 3};
  e.rsc = {30, 10, 30};
  e.rs_interception = {300, 100, 300};
  e.rs_evaporation = {3000, 1000, 3000};
  e.Z0 = {0.3, 0.1, 0.3};
  e.VCF = {0.6, 0.2, 0.6};
  e.RootDepth = {0.9, 0.3, 0.9};
  e.SR_StemDiameter = {6, 2, 6};
  e.SR_ResidCovrg = {9, 3, 9};
  // 30 May 2001 is day 150, halfway between the fixpoints.
  EXPECT_DOUBLE_EQ(e.GetAlbedo(&log_, 30, 5, 2001, 1, 400.0, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(e.GetRsc(&log_, 30, 5, 2001, 1, 400.0, 1, 1), 20.0);
  EXPECT_DOUBLE_EQ(e.GetRsInterception(&log_, 30, 5, 2001, 1, 400.0, 1, 1), 200.0);
  EXPECT_DOUBLE_EQ(e.GetRsEvaporation(&log_, 30, 5, 2001, 1, 400.0, 1, 1), 2000.0);
  EXPECT_DOUBLE_EQ(e.GetZ0(&log_, 150, 1, 1, 1, 400.0), 0.2);
  EXPECT_DOUBLE_EQ(e.GetVCF(&log_, 150, 1, 1, 1, 400.0), 0.4);
  EXPECT_DOUBLE_EQ(e.GetRootDepth(&log_, 150, 1, 1, 1, 400.0), 0.6);
  EXPECT_DOUBLE_EQ(e.GetStemDiameter(&log_, 30, 5, 2001, 1, 400.0, 1, 1), 4.0);
  EXPECT_DOUBLE_EQ(e.GetResidueCoverage(&log_, 30, 5, 2001, 1, 400.0, 1, 1), 6.0);
  // In a leap year the same date is day 151, and 31 December is day 366:
  // 166 days after fixpoint 2 (value 3), 100 before fixpoint 1 (value 1).
  EXPECT_DOUBLE_EQ(e.GetAlbedo(&log_, 30, 5, 2004, 1, 400.0, 1, 1), 1.0 + 2.0 * 51.0 / 100.0);
  EXPECT_DOUBLE_EQ(e.GetAlbedo(&log_, 31, 12, 2000, 1, 400.0, 1, 1), 3.0 - 2.0 * 166.0 / 266.0);
  EXPECT_DOUBLE_EQ(e.GetAlbedo(&log_, 31, 12, 1900, 1, 400.0, 1, 1), 3.0 - 2.0 * 165.0 / 266.0);
  EXPECT_DOUBLE_EQ(e.GetAlbedo(&log_, 1, 1, 2001, 1, 400.0, 1, 1), 3.0 - 2.0 * 167.0 / 266.0);
}

TEST_F(Phenology, OldRowResistancesFollowTheMonthsAtTheirFifteenth) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kOldRow, {110, 150, 250, 280}, {1, 1, 1, 1});
  // Monthly list: element m is month m, 0 December before, 13 January after.
  e.rsc = {50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 50, 100};
  const struct {
    int day, month, year;
    double expected;
  } cases[] = {
      {15, 1, 2001, 100.0},
      {14, 2, 2001, 100.0 + 100.0 * 30.0 / 31.0},
      {15, 2, 2001, 200.0},
      {1, 1, 2001, 50.0 + 50.0 * 17.0 / 31.0},
      {14, 3, 2001, 200.0 + 100.0 * 27.0 / 28.0},  // 15 Feb to 15 Mar: 28 days
      {14, 3, 2004, 200.0 + 100.0 * 28.0 / 29.0},  // 29 days in a leap year
      {31, 12, 2001, 50.0 + 50.0 * 16.0 / 31.0},
      {20, 6, 2001, 600.0 + 100.0 * 5.0 / 30.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(e.GetRsc(&log_, c.day, c.month, c.year, 1, 400.0, 1, 1), c.expected)
        << c.day << "." << c.month << "." << c.year;
  }
  EXPECT_EQ(test::ErrorCodeOf([&] { e.GetRsc(&log_, 1, 13, 2001, 1, 400.0, 1, 1); }), 154);
  EXPECT_EQ(test::ErrorCodeOf([&] { e.GetRsc(&log_, 1, 0, 2001, 1, 400.0, 1, 1); }), 154);
  EXPECT_EQ(test::ErrorCodeOf([&] { e.GetRsc(&log_, 40, 12, 2001, 1, 400.0, 1, 1); }), 150);
  EXPECT_EQ(e.MonthLengths, calendar::kCommonYearMonthLengths);  // no February left behind
}

TEST_F(Phenology, DynamicStartDayHoldsTheValueUntilTheSeasonStarts) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kDynamicPhenology1, {1, -1, 30, 366}, {1, 2, 3, 4});
  e.DynamicFixpoint = 2;
  // Without phenology references the start day is unknown (-1).
  for (int day : {1, 2, 50, 135, 200, 366}) EXPECT_DOUBLE_EQ(e.GetLAI(&log_, day, 1, 1, 1, 400.0), 1.0) << day;

  Matrix start = memory_.matrix(1, 2, 1, 2);
  start[1][1] = -1.0;
  start[2][2] = 120.7;  // truncated to day 120
  const LayerGridList grids = {nullptr, &start};
  e.PhenoStartGrids = &grids;
  for (int day : {1, 50, 200, 366}) EXPECT_DOUBLE_EQ(e.GetLAI(&log_, day, 1, 1, 1, 400.0), 1.0) << day;

  std::vector<int> days(5);
  e.ComputeFixpointDays(&log_, 120, 400.0, days);
  EXPECT_EQ(days, (std::vector<int>{0, 1, 120, 150, 366}));
  const struct {
    int day;
    double expected;
  } cases[] = {{100, 1.0}, {120, 1.0}, {135, 2.5}, {150, 3.0}, {200, 3.0 + 50.0 / 216.0}, {366, 4.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(e.GetLAI(&log_, c.day, 1, 2, 2, 1400.0), c.expected) << c.day;
}

TEST_F(Phenology, CellFixpointsOfDynamicPhenology3FollowTheForcingSum) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kDynamicPhenology3, {1, 95, 366}, {1, 2, 3});
  e.ForcingThreshold = {400, -1, -1, 400};
  Matrix3D stack = memory_.d3_matrix(1, 1, 1, 1, 3);
  Matrix forcing = memory_.matrix(1, 1, 1, 1);
  const double levels[] = {100, 1, 95, -1};
  for (int k = 0; k <= 3; ++k) stack[1][1][k] = levels[k];
  forcing[1][1] = 250;
  const LayerStackList stacks = {nullptr, &stack};
  const LayerGridList sums = {nullptr, &forcing};
  e.StartTimeStacks = &stacks;
  e.ForcingSumGrids = &sums;
  // Phase 3 began at forcing 100 and ends at 400: 250 is halfway.
  EXPECT_DOUBLE_EQ(e.GetLAI(&log_, 150, 1, 1, 1, 400.0), 2.5);
  // Phase 2 is by days, from day 1 (value 1) to day 95 (value 2).
  EXPECT_DOUBLE_EQ(e.GetLAI(&log_, 48, 1, 1, 1, 400.0), 1.5);
}

TEST_F(Phenology, CellFixpointsOfDynamicPhenology4HoldBeforeAPendingFixpoint) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kDynamicPhenology4, {10, 100, -1, 366}, {1, 2, 3, 4});
  Matrix3D stack = memory_.d3_matrix(1, 1, 1, 1, 4);
  const double levels[] = {0, 10, 100, -1, 366};
  for (int k = 0; k <= 4; ++k) stack[1][1][k] = levels[k];
  const LayerStackList stacks = {nullptr, &stack};
  e.StartTimeStacks = &stacks;
  EXPECT_DOUBLE_EQ(e.GetLAI(&log_, 55, 1, 1, 1, 400.0), 1.5);
  EXPECT_DOUBLE_EQ(e.GetLAI(&log_, 150, 1, 1, 1, 400.0), 2.0);  // pending fixpoint 3: no extrapolation
  stack[1][1][3] = 200;
  EXPECT_DOUBLE_EQ(e.GetLAI(&log_, 150, 1, 1, 1, 400.0), 2.5);
}

TEST_F(Phenology, VegetationPeriodTests) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200, 300}, {1, 2, 3});
  EXPECT_EQ(e.InVegetationPeriod(&log_, 200, 1, 1, 1, 400.0), 0.0);  // no start fixpoint
  e.StartVegetationPeriodForBalance = 2;
  e.StopVegetationPeriodForBalance = 3;
  const struct {
    int day;
    double in, ends;
  } cases[] = {{100, -1, -1}, {150, -1, -1}, {200, 200, -1}, {250, -1, -1}, {300, -1, 300}, {350, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(e.InVegetationPeriod(&log_, c.day, 1, 1, 1, 400.0), c.in) << c.day;
    EXPECT_EQ(e.VegetationPeriodEnds(&log_, c.day, 1, 1, 1, 400.0), c.ends) << c.day;
  }
  // At 900 m every fixpoint is 10 days later.
  e.AltDep.assign(4, 0.02);
  EXPECT_EQ(e.InVegetationPeriod(&log_, 210, 1, 1, 1, 900.0), 210.0);
  EXPECT_EQ(e.VegetationPeriodEnds(&log_, 310, 1, 1, 1, 900.0), 310.0);
  e.StopVegetationPeriodForBalance = 0;
  EXPECT_EQ(e.VegetationPeriodEnds(&log_, 300, 1, 1, 1, 400.0), 0.0);
  EXPECT_EQ(e.InVegetationPeriod(&log_, 300, 1, 1, 1, 400.0), 300.0);  // stop before start: no end

  // An old row has no start and the stop index 1000.
  const LanduseTableEntry old = FixpointEntry(LanduseMethod::kOldRow, {110, 150, 250, 280}, {1, 1, 1, 1});
  for (int day = 1; day <= 366; ++day) {
    ASSERT_EQ(old.InVegetationPeriod(&log_, day, 1, 1, 1, 400.0), 0.0);
    ASSERT_EQ(old.VegetationPeriodEnds(&log_, day, 1, 1, 1, 400.0), -1.0);
  }
}

TEST_F(Phenology, VegetationPeriodOnCellFixpoints) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kDynamicPhenology4, {10, 100, 200, 366}, {1, 2, 3, 4});
  e.StartVegetationPeriodForBalance = 2;
  e.StopVegetationPeriodForBalance = 3;
  Matrix3D stack = memory_.d3_matrix(1, 1, 1, 1, 4);
  const double levels[] = {0, 10, 100, 200, 366};
  for (int k = 0; k <= 4; ++k) stack[1][1][k] = levels[k];
  const LayerStackList stacks = {nullptr, &stack};
  e.StartTimeStacks = &stacks;
  // Every day of the phase from fixpoint 2 up to fixpoint 3 counts.
  const struct {
    int day;
    double in, ends;
  } cases[] = {{50, -1, -1}, {100, 100, -1}, {150, 150, -1}, {199, 199, -1}, {200, -1, 200}, {300, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(e.InVegetationPeriod(&log_, c.day, 1, 1, 1, 400.0), c.in) << c.day;
    EXPECT_EQ(e.VegetationPeriodEnds(&log_, c.day, 1, 1, 1, 400.0), c.ends) << c.day;
  }
}

TEST_F(Phenology, NFactorUsesTheTableDaysWithoutShift) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {0, 0}, 0.02);
  e.NFactor = {3, 1, 3};
  EXPECT_DOUBLE_EQ(e.GetNFactor(&log_, 10, 4, 2001), 1.0);  // day 100
  EXPECT_DOUBLE_EQ(e.GetNFactor(&log_, 30, 5, 2001), 2.0);  // day 150
  // 1 September 2001 is day 244: after day 200, towards day 100 next year.
  EXPECT_DOUBLE_EQ(e.GetNFactor(&log_, 1, 9, 2001), 3.0 - 2.0 * 44.0 / 266.0);
}

TEST_F(Phenology, FixpointDaysOutsideTheYearEndTheRun) {
  const LanduseTableEntry e = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 360}, {1, 2}, 0.02);
  EXPECT_EQ(test::ErrorCodeOf([&] { e.GetLAI(&log_, 150, 1, 1, 1, 1400.0); }), 152);
  EXPECT_EQ(console_.str(),
            "\n---ERROR--\naltitude correction resulted in a Julian day of 380 for fix point 2 (JD should be between 1 "
            "and 366)\n");

  console_.str("");
  EXPECT_EQ(test::ErrorCodeOf([&] { e.GetRootDepth(&log_, 150, 2, 7, 9, 1400.0); }), 152);
  EXPECT_EQ(console_.str(),
            "\n---ERROR--\naltitude correction resulted in a Julian day of 380 for fix point 2 (JD should be between 1 "
            "and 366)\n"
            "Coordinates: i=7, j=9\nLayer=2\nAltitude=1400m\nJulday=150\nLanduse Code=0\nTStart=0\n");

  LanduseTableEntry dynamic = FixpointEntry(LanduseMethod::kDynamicPhenology2, {1, -1, 30, 366}, {1, 2, 3, 4});
  dynamic.DynamicFixpoint = 2;
  Matrix start = memory_.matrix(1, 1, 1, 1);
  start[1][1] = 350;
  const LayerGridList grids = {nullptr, &start};
  dynamic.PhenoStartGrids = &grids;
  console_.str("");
  EXPECT_EQ(test::ErrorCodeOf([&] { dynamic.GetLAI(&log_, 150, 1, 1, 1, 400.0); }), 152);
  EXPECT_EQ(
      console_.str(),
      "\n---ERROR--\ndynamic phenology (method 1 or 2 after TStart) resulted in a Julian day of 380 for fix point "
      "3 (JD should be between 1 and 366)\n");
  start[1][1] = 400;
  console_.str("");
  EXPECT_EQ(test::ErrorCodeOf([&] { dynamic.GetLAI(&log_, 150, 1, 1, 1, 400.0); }), 152);
  EXPECT_TRUE(console_.str().starts_with(
      "\n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a Julian day of 400 for fix point 2 "))
      << console_.str();
}

TEST_F(Phenology, AnEntryWithoutFixpointsIsReportedNotRead) {
  const LanduseTableEntry e;
  EXPECT_EQ(test::ErrorCodeOf([&] { e.GetLAI(&log_, 150, 1, 1, 1, 400.0); }), 151);
  EXPECT_EQ(test::ErrorCodeOf([&] { e.GetNFactor(&log_, 1, 1, 2001); }), 151);
  EXPECT_EQ(test::ErrorCodeOf([&] { e.InVegetationPeriod(&log_, 150, 1, 1, 1, 400.0); }), 0);  // no start fixpoint
  LanduseTableEntry stopsAtOne;
  stopsAtOne.StopVegetationPeriodForBalance = 1;
  EXPECT_EQ(test::ErrorCodeOf([&] { stopsAtOne.VegetationPeriodEnds(&log_, 150, 1, 1, 1, 400.0); }), 151);
  const std::string message = "land use 0 has no values for its 0 fixpoints\n";
  EXPECT_EQ(console_.str(), message + message + message);
}

// The memo of a row hands a cell the value of an earlier cell at the same
// place among the same fixpoint days. Along rows of rising, falling and
// repeated altitudes, with altitude shifts of both signs, a dynamic start
// day that changes along the row, cell fixpoints (never kept) and an entry
// whose fixpoint days leave the year (reported by the cell's own search),
// every albedo equals the one the entry finds for the cell alone, bit for
// bit, on days round the year; the flat entry is evaluated once per row.
TEST_F(Phenology, RowMemoGivesEachCellTheValueOfItsOwnSearch) {
  LanduseTableEntry shifted = FixpointEntry(LanduseMethod::kVariableDayCount, {60, 130, 220, 300}, {0.2, 0.15, 0.3, 0.25}, 0.013);
  shifted.AltDep[3] = -0.021;
  const LanduseTableEntry flat = FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {0.18, 0.24});
  LanduseTableEntry dynamic = FixpointEntry(LanduseMethod::kDynamicPhenology1, {20, -1, 40, 250, 330}, {0.3, 0.2, 0.1, 0.15, 0.25}, 0.01);
  dynamic.DynamicFixpoint = 2;
  LanduseTableEntry own = FixpointEntry(LanduseMethod::kDynamicPhenology4, {10, 100, -1, 366}, {0.1, 0.2, 0.3, 0.4});
  LanduseTableEntry leaving = FixpointEntry(LanduseMethod::kVariableDayCount, {10, 350}, {0.2, 0.3}, 0.05);
  constexpr int kCols = 40;
  Matrix start = memory_.matrix(1, 1, 1, kCols);
  Matrix3D stack = memory_.d3_matrix(1, 1, 1, kCols, 4);
  for (int c = 1; c <= kCols; ++c) {
    start[1][c] = c < 8 ? -1.0 : (c < 25 ? 120.0 : 90.0);
    const double levels[] = {0, 10.0 + c, 100, c % 2 == 0 ? -1.0 : 200.0, 366};
    for (int k = 0; k <= 4; ++k) stack[1][c][k] = levels[k];
  }
  const LayerGridList grids = {nullptr, &start};
  const LayerStackList stacks = {nullptr, &stack};
  dynamic.PhenoStartGrids = &grids;
  own.StartTimeStacks = &stacks;
  auto altitudeOf = [](int row, int c) {
    switch (row) {
      case 0: return 300.0 + 37.5 * c;               // rising across many shift steps
      case 1: return 2400.0 - 11.0 * c;              // falling
      default: return c % 3 == 0 ? 400.0 : 1250.0;  // alternating, on and off a step
    }
  };
  // In one list, so that the memo gives each entry a slot of its own.
  const std::vector<LanduseTableEntry> entries = {shifted, flat, dynamic, own, leaving};
  const LanduseTableEntry* const flatEntry = &entries[1];
  for (const auto& [day, month] : {std::pair{5, 1}, {1, 3}, {10, 5}, {20, 7}, {30, 9}, {31, 12}}) {
    for (int row = 0; row < 3; ++row) {
      LanduseDayValueMemo memo;
      int flatFills = 0;
      for (int c = 1; c <= kCols; ++c) {
        const double altitude = altitudeOf(row, c);
        // Two land uses take turns, so that slots of different entries live side by side.
        for (const LanduseTableEntry* e : {&entries[c % 5], &entries[(c + 2) % 5]}) {
          SCOPED_TRACE(::testing::Message() << day << "." << month << " row " << row << " col " << c << " at "
                                            << altitude << " m, entry " << (e - entries.data()));
          const int doy = LanduseTableEntry::DayOfYear(day, month, 2020);
          const int alone = test::ErrorCodeOf([&] { (void)e->GetAlbedo(nullptr, day, month, 2020, 1, altitude, 1, c); });
          const int viaMemo = test::ErrorCodeOf([&] {
            (void)memo.DayOfCell(*e, 1, 1, c, altitude, doy, [&](LanduseDayOfCell& d) {
              if (e == flatEntry) ++flatFills;
              d.values[LanduseDayValues::kAlbedo] = e->GetAlbedo(nullptr, day, month, 2020, 1, altitude, 1, c, &d.fixpoints);
            });
          });
          ASSERT_EQ(viaMemo, alone);
          if (alone != 0) continue;
          const double expected = e->GetAlbedo(nullptr, day, month, 2020, 1, altitude, 1, c);
          const LanduseDayOfCell& d = memo.DayOfCell(*e, 1, 1, c, altitude, doy, [&](LanduseDayOfCell& fresh) {
            fresh.values[LanduseDayValues::kAlbedo] = e->GetAlbedo(nullptr, day, month, 2020, 1, altitude, 1, c, &fresh.fixpoints);
          });
          EXPECT_EQ(d.values[LanduseDayValues::kAlbedo], expected);
        }
      }
      EXPECT_EQ(flatFills, 1) << day << "." << month << " row " << row;
    }
  }
  // The entry whose days leave the year high up is reported there, not handed a neighbour's value.
  EXPECT_EQ(test::ErrorCodeOf([&] { (void)leaving.GetAlbedo(nullptr, 20, 7, 2020, 1, 2400.0, 1, 1); }), 152);
}

// Many threads evaluate one entry at once, with different altitudes, start
// days and leap and common years: the results equal the serial ones.
TEST_F(Phenology, ParallelEvaluationsEqualSerialOnes) {
  LanduseTableEntry e = FixpointEntry(LanduseMethod::kDynamicPhenology1, {20, -1, 40, 250, 330}, {1, 4, 6, 3, 2}, 0.01);
  e.DynamicFixpoint = 2;
  constexpr int kRows = 64;
  constexpr int kCols = 16;
  Matrix start = memory_.matrix(1, kRows, 1, kCols);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) start[r][c] = (r * 7 + c * 3) % 5 == 0 ? -1.0 : 60 + (r * c) % 90;
  const LayerGridList grids = {nullptr, &start};
  e.PhenoStartGrids = &grids;
  LanduseTableEntry old = FixpointEntry(LanduseMethod::kOldRow, {110, 150, 250, 280}, {1, 2, 3, 4}, 0.025);
  old.rsc = {50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 50, 100};

  auto evaluate = [&](int r, int c) {
    const double altitude = 200.0 + 20.0 * r + c;
    const int year = 1999 + (r + c) % 4;
    const int day = 1 + (r * 13 + c * 29) % 28;
    const int month = 1 + (r + 3 * c) % 12;
    const int doy = LanduseTableEntry::DayOfYear(day, month, year);
    return e.GetLAI(nullptr, doy, 1, r, c, altitude) +
           10.0 * e.GetAlbedo(nullptr, day, month, year, 1, altitude, r, c) +
           100.0 * e.GetNFactor(nullptr, day, month, year) + old.GetRsc(nullptr, day, month, year, 1, altitude, r, c) +
           1000.0 * old.GetLAI(nullptr, doy, 1, r, c, altitude);
  };
  std::vector<double> serial(kRows * kCols + kCols + 1);
  std::vector<double> parallel(serial.size());
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) serial[static_cast<std::size_t>(r * kCols + c)] = evaluate(r, c);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(8);
  for (int repeat = 0; repeat < 20; ++repeat) {
    ForEachRowInParallel(1, kRows, [&](int r) {
      for (int c = 1; c <= kCols; ++c) parallel[static_cast<std::size_t>(r * kCols + c)] = evaluate(r, c);
    });
    ASSERT_EQ(parallel, serial) << "repeat " << repeat;
  }
  omp_set_num_threads(threads);
  EXPECT_EQ(e.ActualDays, e.JulDays);
  EXPECT_EQ(e.MonthLengths, calendar::kCommonYearMonthLengths);
}

}  // namespace
}  // namespace tavrin
