#include "routing/reservoirs/abstraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "element_fixture.h"

namespace tavrin::test {
namespace {

class AbstractionTest : public ElementFixture {};

// The fixed amounts of modes 3 and 4 (depths per step).
TEST(FixedAbstraction, MinimumFlowFractionAndMaximum) {
  struct Case {
    double a, o, qmin, f, qmax, t;
  };
  for (const Case& c : {Case{10, 0, 2, 0.5, 3, 3}, Case{10, 7, 2, 0.5, 10, 1}, Case{10, 9, 2, 0.5, 10, 0},
                        Case{1, 0, 2, 0.5, 10, 0}, Case{10, 0, 2, 0.5, 10, 4}}) {
    EXPECT_DOUBLE_EQ(routing::FixedAbstractionDepth({c.qmin, c.f, c.qmax}, c.a, c.o), c.t)
        << c.a << " " << c.o << " " << c.qmin;
  }
}

TEST(FixedAbstraction, UnitWordsThatNameDischarges) {
  for (const char* unit : {"m^3/s", "m3/s", "m3s", "(m3/s", "[m3s]"})
    EXPECT_TRUE(routing::IsDischargeUnit(unit)) << unit;
  for (const char* unit : {"mm", "m3", "l/s", "M3/S", ""}) EXPECT_FALSE(routing::IsDischargeUnit(unit)) << unit;
}

// The block of each mode; the unit word converts Qmin and Qmax with
// A = 10 km2 and dt = 60 min (1 m3/s = 0.36 mm per step), also with a
// ")" behind it.
TEST_F(AbstractionTest, TheBlocksOfTheModes) {
  WriteRules(
      "[abstraction_rule_abstraction_6]\n1\n0 1\n\n\n\n\n[abstraction_rule_abstraction_7]\n1\n0 1\n\n\n\n\n"
      "[abstraction_rule_abstraction_8]\n1\n0 1\n\n\n\n\n");
  struct Case {
    std::string block;
    routing::AbstractionMode mode;
    double qmin, qmax;
    bool file;
  };
  const std::vector<Case> cases = {
      {"AL 3 (= intern 1 0.5 2 m3/s)", routing::AbstractionMode::kIntern, 0.36, 0.72, false},
      {"AL 3 (= intern 1 0.5 2 m3/s) SP", routing::AbstractionMode::kIntern, 0.36, 0.72, false},
      {"AL 3 = intern 1 0.5 2 m^3/s)", routing::AbstractionMode::kIntern, 0.36, 0.72, false},
      {"AL 3 = intern 1 0.5 2 mm", routing::AbstractionMode::kIntern, 1.0, 2.0, false},
      {"AL 4 = extern out4.txt 1 0.5 2 m3s", routing::AbstractionMode::kExtern, 0.36, 0.72, true},
      {"AL 4 = extern) out4.txt) 1 0.5 2 (mm)", routing::AbstractionMode::kExtern, 1.0, 2.0, true},
      {"AL 6 = intern_with_rule", routing::AbstractionMode::kInternWithRule, 0, 0, false},
      {"AL 7 = extern_with_rule out7.txt", routing::AbstractionMode::kExternWithRule, 0, 0, true},
      {"AL 8 = intern_with_rule_from_reservoir", routing::AbstractionMode::kInternFromReservoir, 0, 0, false},
  };
  for (const Case& c : cases) {
    const AL_class a = Abstraction(c.block);
    SCOPED_TRACE(c.block);
    EXPECT_EQ(a.Mode(), c.mode);
    EXPECT_NEAR(a.Fixed().minimumFlow, c.qmin, 1e-6);
    EXPECT_NEAR(a.Fixed().maximum, c.qmax, 1e-6);
    EXPECT_EQ(a.WritesFile(), c.file);
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out4.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out7.txt")));
  // Modes 3, 6 and 8 write no file.
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    const std::string name = entry.path().filename().string();
    if (name != "control.txt" && name != "diag.xml") written.push_back(name);
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"out4.txt", "out7.txt"}));
  EXPECT_EQ(ReadFile(dir_.File("out4.txt")), "YY\tMM\tDD\tHH\tm^3/s\nabstraction_4\nYY\tMM\tDD\tHH\tm^3/s\n");
}

TEST_F(AbstractionTest, FaultsOfTheBlock) {
  WriteRules("");
  struct Case {
    std::string block;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"AL 1 = weekly", 44, "the modus \"weekly\" is not supported for abstraction 1"},
      {"AL 1 = intern 1 x 2 mm", 44, "abstraction 1: the fraction f not found or not readable"},
      {"AL 1 = extern", 44, "abstraction 1: the output file not found"},
      {"AL 1 intern", 44, "abstraction 1: the mode after \"=\" not found"},
      {"AL 1 = from_file input_file = missing.txt = 0 = o.txt", 37, "error opening missing.txt for abstraction 1"},
      {"AL 1 = intern_with_rule", 34, "section [abstraction_rule_abstraction_1] not found in control file"},
  };
  for (const Case& c : cases) {
    console_.str("");
    EXPECT_EQ(ErrorCodeOf([&] { Abstraction(c.block); }), c.code) << c.block;
    EXPECT_TRUE(Logged(c.message)) << c.block << "\n" << Log();
  }
  outputDirectory_ = dir_.File("missing/");
  EXPECT_EQ(ErrorCodeOf([&] { Abstraction("AL 2 = extern o.txt 0 1 2 mm"); }), 37);
  EXPECT_TRUE(Logged("error opening " + dir_.File("missing/o.txt") + " for abstraction 2"));
}

// Mode 5: one row per dated step from the start-date row on, without a
// date check; the undated passes take the start row; after the last row
// its value stays. A missing value takes nothing, and so does a channel
// that has less than nothing left.
TEST_F(AbstractionTest, ModeFiveTakesOneRowPerDatedStep) {
  WriteRules("");
  dir_.Write("series.txt",
             "header\nYY MM DD HH a b\n2019 1 1 23 9 9\n2019 1 1 24 1 10\n2019 1 2 24 2 20\n2019 1 9 24 3 -9999\n"
             "2019 1 4 24 4 40\n");
  EXPECT_EQ(ErrorCodeOf([&] {
              Abstraction("AL 5 = from_file input_file = " + dir_.File("series.txt") + " = 1 = o5.txt", 10.0, 60.0,
                          false, 2019, 1, 3, 24);
            }),
            38);
  EXPECT_TRUE(Logged("starting date 3.1.2019, 24. h in " + dir_.File("series.txt") + " not found."));

  AL_class a = Abstraction("AL 5 = from_file input_file = " + dir_.File("series.txt") + " = 1 = o5.txt", 10.0, 60.0,
                           false, 2019, 1, 1, 24);
  const std::vector<double> runoff(2, 0.0);
  const auto take = [&](int month, double available = 1000.0) {
    double taken = 0.0;
    const double t = a.ComputeAbstraction(runoff, taken, available, 2019, month, 1, 24);
    EXPECT_DOUBLE_EQ(taken, t);
    return AL_class::DepthToFlow(t, 10.0, 60.0);
  };
  EXPECT_NEAR(take(0), 10.0, 1e-6);
  EXPECT_NEAR(take(0), 10.0, 1e-6);
  EXPECT_NEAR(take(1), 10.0, 1e-6);
  EXPECT_NEAR(take(1), 20.0, 1e-6);
  EXPECT_NEAR(take(1), 0.0, 1e-6);  // -9999
  EXPECT_NEAR(take(1), 40.0, 1e-6);
  EXPECT_NEAR(take(1), 40.0, 1e-6);  // the last row again
  EXPECT_NEAR(take(1, -5.0), 0.0, 1e-6);
  EXPECT_NEAR(take(1, 0.36), 1.0, 1e-6);
}

// Modes 6 and 7 take the rule on the available flow, never more than the
// available depth less what earlier elements took; the cap of mode 6
// keeps the receiver's runoff at TargetCap.
TEST_F(AbstractionTest, FlowRulesTakeAtMostWhatIsLeft) {
  WriteRules(
      "[abstraction_rule_abstraction_6]\n2\n0 0\n100 100\nTargetCap = 30\nWeekDays = 6\nstart_hour = 1\n"
      "stop_hour = 2\n[abstraction_rule_abstraction_7]\n2\n0 0\n100 100\n\n\n\n\n");
  AL_class seven = Abstraction("AL 7 = extern_with_rule o7.txt");
  std::vector<double> runoff(4, 0.0);
  // 36 mm over 10 km2 in an hour is 100 m3/s.
  double taken = 0.0;
  EXPECT_NEAR(seven.ComputeAbstraction(runoff, taken, 36.0, 2019, 1, 7, 12), 36.0, 1e-6);
  taken = 30.0;
  EXPECT_NEAR(seven.ComputeAbstraction(runoff, taken, 36.0, 2019, 1, 7, 12), 6.0, 1e-6);
  EXPECT_NEAR(taken, 36.0, 1e-6);
  taken = 40.0;
  EXPECT_EQ(seven.ComputeAbstraction(runoff, taken, 36.0, 2019, 1, 7, 12), 0.0);

  AL_class six = Abstraction("AL 6 = intern_with_rule");
  // Weekdays and hours do not limit a flow rule; without a receiver there is no cap.
  taken = 0.0;
  EXPECT_NEAR(AL_class::DepthToFlow(six.ComputeAbstraction(runoff, taken, 18.0, 2019, 1, 7, 12), 10.0, 60.0), 50.0,
              1e-6);
  // The receiver (index 3, 5 km2) carries 3.6 mm = 5 m3/s: 25 m3/s more keep it at the cap.
  six.SetReceiver(3, 4, 5.0, 1.0, 5.0);
  runoff[3] = 3.6;
  taken = 0.0;
  EXPECT_NEAR(AL_class::DepthToFlow(six.ComputeAbstraction(runoff, taken, 18.0, 2019, 1, 7, 12), 10.0, 60.0), 25.0,
              1e-6);
}

// A rule without a WeekDays line is active at all times, as reservoirs
// treat the missing line.
TEST_F(AbstractionTest, AReservoirFedRuleWithoutWeekdaysIsAlwaysActive) {
  WriteRules("[abstraction_rule_abstraction_8]\n1\n0 2\n\n\n\n\n");
  AL_class a = Abstraction("AL 8 = intern_with_rule_from_reservoir");
  for (int day = 7; day <= 13; ++day) {
    const routing::FedAbstraction fed = a.PrepareFed({}, 2019, 1, day, 12);
    EXPECT_TRUE(fed.active) << day;
    EXPECT_FALSE(fed.capped);
    EXPECT_DOUBLE_EQ(routing::FedAbstractionRate(fed, 10.0), 2.0);
  }
}

TEST_F(AbstractionTest, RowsOfTheExternalModes) {
  WriteRules("");
  SetTracers(1);
  AL_class a = Abstraction("AL 4 = extern o.txt 0 1 100 mm");
  a.StoreAbstractionRow(2019, 1, 7, 24, std::vector<double>{2.5, 0.25});
  a.FlushReservoirOutput(1);
  EXPECT_EQ(ReadFile(dir_.File("o.txt")),
            "YY\tMM\tDD\tHH\tm^3/s\tc1_\nabstraction_4\nYY\tMM\tDD\tHH\tm^3/s\tc1_\n2019\t 1\t 7\t24\t2.5\t0.25\n");
  // The area check rescales the fixed depths.
  a.AdjustArea(20.0);
  EXPECT_DOUBLE_EQ(a.Fixed().maximum, 50.0);
  EXPECT_DOUBLE_EQ(a.ConversionArea(), 20.0);
}

}  // namespace
}  // namespace tavrin::test
