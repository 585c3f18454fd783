/*
 * Checks the date keys, running statistics, interpolation and basic services of a model object.
 * The first tests call small functions and a RunningStatistic with numbers that can be worked out
 * by hand. The last one takes a NamedObject through its end date, its log file and its release, in
 * a temporary working directory.
 */
#include "framework/model_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Hour 24 of 31 December and hour 0 of 1 January get different keys, the former the smaller.
TEST(DateKey, OrdersDatesAcrossTheYearBoundary) {
  EXPECT_EQ(DateKey(2000, 12, 31, 24), 186100774);
  EXPECT_EQ(DateKey(2001, 1, 1, 0), 186101000);
  EXPECT_LT(DateKey(2000, 12, 31, 24), DateKey(2001, 1, 1, 0));
  // ModelDate lists hour, day, month, year, the reverse of the four-argument call.
  EXPECT_LT(DateKey(ModelDate{23, 31, 1, 2001}), DateKey(ModelDate{0, 1, 2, 2001}));
}

TEST(RunningStatistic, WeightedMeanAndStandardDeviation) {
  RunningStatistic s;
  s.Reset(-9999.0);
  EXPECT_EQ(s.Get().mean, -9999.0);
  s.Add(2.0, 1.0);
  s.Add(-9999.0, 1.0);  // nodata is ignored
  s.Add(-9998.5, 1.0);  // so is anything up to nodata + 1
  s.Add(4.0, 1.0);
  StatisticSummary two = s.Get();
  EXPECT_EQ(two.weightSum, 2.0);
  EXPECT_EQ(two.minimum, 2.0);
  EXPECT_EQ(two.maximum, 4.0);
  EXPECT_EQ(two.mean, 3.0);
  // Two values are too few for a deviation, so nodata comes back; the third value below brings
  // one.
  EXPECT_EQ(two.standardDeviation, -9999.0);
  s.Add(9.0, 1.0);
  const StatisticSummary three = s.Get();
  EXPECT_DOUBLE_EQ(three.mean, 5.0);
  // Squared deviations from 5 are 9 + 1 + 16 = 26, divided by 3 - 1.
  EXPECT_DOUBLE_EQ(three.standardDeviation, std::sqrt(13.0));  // sample variance of 2, 4, 9
}

// The weights reach only 0.8, so the minimum stays at 0, which neither value undercuts.
TEST(RunningStatistic, RangeStartsFromZeroWhenWeightsNeverSumToOne) {
  RunningStatistic s;
  s.Reset(-9999.0);
  s.Add(5.0, 0.4);
  s.Add(7.0, 0.4);
  EXPECT_EQ(s.Get().minimum, 0.0);
  EXPECT_EQ(s.Get().maximum, 7.0);
}

TEST(Interpolate, IsLinearAndFallsBackToY0) {
  EXPECT_DOUBLE_EQ(modelobject::Interpolate(0, 10, 10, 20, 2.5), 12.5);
  // Beyond the second point the line is extended: 10 + 20 * 10 / 10 = 30.
  EXPECT_DOUBLE_EQ(modelobject::Interpolate(0, 10, 10, 20, 20), 30.0);
  // Both x are 3, which would divide by zero, so y0 = 7 is returned.
  EXPECT_EQ(modelobject::Interpolate(3, 7, 3, 9, 100), 7.0);
}

class NamedObject : public modelobject {
 public:
  NamedObject(DiagnosticLog& log, const char* name)
      : modelobject(&log, "run.ctl", 0, false, false, "", "", nullptr, 0, nullptr) {
    moduleName_ = name;
  }
};

TEST(ModelObject, EndDateLogAndRelease) {
  test::TempDir dir;
  test::ScopedWorkingDirectory here(dir.Path());
  std::ostringstream console;
  DiagnosticLog log(dir.File("diag.xml"), 4, console);
  NamedObject object(log, "snow_model");
  EXPECT_EQ(object.GetReadyFlag(), 0);
  object.SetEndDate(2001, 1, 1, 0);
  EXPECT_EQ(object.EndDateKey(), 186101000);
  EXPECT_EQ(object.EndDate().year, 2001);

  object.WriteModelLog(0, "first");
  object.WriteModelLog(0, "second");
  const std::string modelLog = test::ReadFile(dir.File("modell_0.log"));
  // Each entry: the 24-character calendar time and its line end, then ": " and the text.
  ASSERT_EQ(modelLog.size(), 2 * 25 + std::string(": first\n: second\n").size());
  EXPECT_EQ(modelLog.substr(24, 9), "\n: first\n");
  EXPECT_TRUE(modelLog.ends_with("\n: second\n"));

  object.ReleaseMemory();
  // The name is logged before it is cleared, and the model log entries did not reach the console.
  EXPECT_EQ(console.str(), "deleting module snow_model\n");
  EXPECT_EQ(object.ModuleName(), "");
}

}  // namespace
}  // namespace tavrin
