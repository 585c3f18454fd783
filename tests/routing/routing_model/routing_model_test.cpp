// The routing model: construction from its section and descriptions, the
// network step, the withdrawals, the set-up passes and the hand-overs.

#include <cmath>
#include <string>
#include <vector>

#include "framework/discharge_depth.h"
#include "routing/routing_model/routing_model_fixture.h"
#include "support/allocation_failure.h"
#include "support/statistics_rows.h"

namespace tavrin::test {
namespace {

// Three subbasins of a 60 km2 model: 1 (30 km2), 2 (18 km2), 3 (12 km2).
class RoutingModelTest : public RoutingModelFixture {
 protected:
  // The codes equal the positions 1 to 3, so an index in these tests reads as either. The shares
  // add up to 1, which makes 0.5, 0.3 and 0.2 of the 60 km2 come out as 30, 18 and 12 km2.
  void SetUp() override { SetUpSubbasins({1, 2, 3}, {0.5, 0.3, 0.2}, 60.0); }

  // The chain 3 -> 2 -> 1: the first channel routes 3 into 2, the second 2 into 1.
  void WriteChain(int unit = 1, double factor = 1.0) {
    // Only the unit and the descriptions are replaced here. Whatever else a test has set in
    // section_, such as the switch or the lake section, goes into the file too, so it must be set
    // before this call.
    section_.unit = unit;
    std::ostringstream d;
    // The description of TG 2 has to stand before that of TG 1, because a subbasin that is already
    // a tributary in an earlier description may not be routed in a later one (code 41). The areas
    // grow downstream: 18 + 12 = 30 km2 at subbasin 2 and 30 + 30 = 60 km2 at subbasin 1. The
    // factor goes to the last description only.
    d << "TG 2 A=30 F=1\nOL 3" << PassThrough(12) << "\nTG 1 A=60 F=" << factor << "\nOL 2" << PassThrough(30) << "\n";
    section_.descriptions = d.str();
    Write(section_);
  }
  // The routed values of the last step [statistic's unit].
  static std::vector<double> Routed(const abflussmodellklasse& model) {
    // The leading 0.0 is a filler, so that q[2] is subbasin 2 as in the model's arrays, which also
    // start at 1.
    return {0.0, model.RoutedValue(1), model.RoutedValue(2), model.RoutedValue(3)};
  }
  // The hour is the first field, then day, month and year.
  static ModelDate Day(int day) { return ModelDate{0, day, 1, 2001}; }

  // Changes stay in force for later Write calls of the same test, while each test starts from the
  // defaults because googletest builds a new fixture object for it.
  RoutingSection section_;
};

// The 60 minutes match the default step of the section, so a test that changes the minutes can't
// use this helper. For example, 1 mm over 30 km2 is 30000 m3, and in 3600 s that gives 8.33 m3/s.
double Discharge(double mm, double km2) { return DepthToDischarge(mm, km2, 60.0); }

// One TG line with an OL, a SUMTRIB and a ZL line below it has to give one channel with three
// entries, not three channels.
TEST_F(RoutingModelTest, ReadsTheSectionCountsTheTokensAndBuildsOneChannelPerDescription) {
  // All four values differ from the defaults of RoutingSection, so a reader that mixed up their
  // order would be noticed.
  section_.tableLine = "2 5000 10 3";
  // A count of 2 is followed by pairs of subbasin and column: subbasin 1 has column 4 and subbasin
  // 3 has column 2. Subbasin 2 has no pair and keeps 0, hence {0, 4, 0, 2} below.
  section_.descriptors = "2\n1 4\n3 2";
  section_.descriptions = "TG 1 A=60 F=1\nOL 2" + PassThrough(18) + "\nSUMTRIB 3" + PassThrough(12) +
                          "\nZL 1 =constant 2" + PassThrough(5) + "\n";
  Write(section_);
  auto model = Build();
  const routing::RoutingSettings& s = model->Settings();
  EXPECT_EQ(s.minSpecificDischarge, 2.0);
  EXPECT_EQ(s.maxSpecificDischarge, 5000.0);
  EXPECT_EQ(s.tableSteps, 10.0);
  EXPECT_EQ(s.timeSubintervals, 3);
  EXPECT_EQ(s.statisticsFileName, "q.stat");
  EXPECT_EQ(s.statisticsWriteCode, 2001);
  EXPECT_EQ(s.observedFileName, "obs.txt");
  EXPECT_EQ(s.observedColumn, (std::vector<int>{0, 4, 0, 2}));
  ASSERT_EQ(model->ChannelCount(), 1);
  EXPECT_EQ(model->Channel(1).EntryCount(), 3);
  EXPECT_EQ(model->Channel(1).IndexOfEntry(3), 4);  // the inflow follows the three subbasins
  EXPECT_EQ(model->RoutedDischargeUnit(), 1);
  // The tributary total counts the OL and the SUMTRIB line together, while the ZL line has a count
  // of its own.
  EXPECT_TRUE(Logged("number inbetween areas (routings)    : 1\nnumber tributaries  total      (OL)  : 2\n"));
  EXPECT_TRUE(Logged("number of inflows              (ZL)  : 1\n"));
  EXPECT_TRUE(Logged("reading routing description 1\n"));
  // The table files in the working directory, the statistic in the output folder.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("wq_table.002")));
  // The extension is the tributary's code padded to three digits. Inflows use another base name,
  // so inflow 1 can't collide with subbasin 1.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("wq_table.003")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("wq_tabZL.001")));
  model->FlushStatistics();
  EXPECT_NE(ReadFile(dir_.File("q.stat")).find("routed discharge [ m3 per sec ] "), std::string::npos);
}

// The pairs may stand on one line or on a line each. The reader has to stop after the counted
// pairs in both layouts, or it would take the first description for more descriptors.
TEST_F(RoutingModelTest, DescriptorPairsOnOneLineLeaveTheDescriptionsWhereTheyAre) {
  section_.descriptors = "2\n1 1 3 2";
  section_.descriptions = "TG 1 A=60 F=1\nOL 2" + PassThrough(18) + "\nTG 3 A=12 F=1\n";
  Write(section_);
  auto model = Build();
  EXPECT_EQ(model->Settings().observedColumn, (std::vector<int>{0, 1, 0, 2}));
  // Losing the first TG line to the descriptor reader would show here as a single channel.
  ASSERT_EQ(model->ChannelCount(), 2);
  EXPECT_EQ(model->Channel(1).TgCode(), 1);
  EXPECT_EQ(model->Channel(2).TgCode(), 3);
}

// Each case rewrites the control file and builds anew, then checks both the code and the logged
// text, since several faults share one code.
TEST_F(RoutingModelTest, FaultsOfTheSectionAndTheNetworkEndTheRunWithTheirCode) {
  const std::string reach2 = PassThrough(18), reach3 = PassThrough(12);
  struct Case {
    const char* name;
    std::string tableLine;
    std::string descriptions;
    int code;
    const char* message;
  };
  // Code 41 stands for a tributary used twice or routed too late, 42 for a repeated inflow code
  // and 17 for a bad table line. The limit on sub-intervals follows from the step: 60 minutes are
  // 3600 seconds, so 3601 is the first count refused. In "20 x" the fourth value is no number,
  // which leaves three.
  const std::vector<Case> cases = {
      {"cycle", "1 10000 20 1", "TG 1 A=1 F=1\nOL 2" + reach2 + "\nTG 2 A=1 F=1\nOL 1" + reach2 + "\n", 41,
       "subbasin 2 is routed in routing description 2 but is a tributary of subbasin 1 in the earlier routing "
       "description 1"},
      {"double tributary", "1 10000 20 1", "TG 1 A=1 F=1\nOL 3" + reach3 + "\nTG 2 A=1 F=1\nOL 3" + reach3 + "\n", 41,
       "subbasin 3 is a tributary in routing description 1 (TG 1) and again in routing description 2 (TG 2)"},
      {"double tributary in one description", "1 10000 20 1",
       "TG 1 A=1 F=1\nOL 3" + reach3 + "\nSUMTRIB 2&3" + reach3 + "\n", 41,
       "subbasin 3 is a tributary in routing description 1 (TG 1) and again in routing description 1 (TG 1)"},
      {"later TG", "1 10000 20 1", "TG 1 A=1 F=1\nOL 2" + reach2 + "\nTG 2 A=1 F=1\nOL 3" + reach3 + "\n", 41,
       "but is a tributary of subbasin 1 in the earlier routing description 1"},
      {"repeated inflow", "1 10000 20 1",
       "TG 1 A=1 F=1\nZL 1 =constant 1" + reach3 + "\nTG 2 A=1 F=1\nZL 1 =constant 1" + reach3 + "\n", 42,
       "the inflow code 1 of routing description 2 is already used in routing description 1"},
      {"no sub-interval", "1 10000 20 0", "TG 1 A=1 F=1\n", 17, "0 time sub-intervals for a time step of 60"},
      {"more sub-intervals than seconds", "1 10000 20 3601", "TG 1 A=1 F=1\n", 17, "allowed are 1 to 3600"},
      {"three values on the table line", "1 10000 20 x", "TG 1 A=1 F=1\n", 17,
       "values for min/max specific discharge and/or discharge and time interval splitting"},
      {"table range", "0 10000 20 1", "TG 1 A=1 F=1\nOL 2" + reach2 + "\n", 17,
       "min. and max. specific discharge must be above 0"},
  };
  for (const Case& c : cases) {
    // Without emptying the console, a message logged by an earlier case could satisfy the check of
    // this one.
    console_.str("");
    section_.tableLine = c.tableLine;
    section_.descriptions = c.descriptions;
    Write(section_);
    EXPECT_EQ(BuildCode(), c.code) << c.name;
    EXPECT_TRUE(Logged(c.message)) << c.name << "\n" << Log();
  }
}

// Only tributaries have to be unique across the descriptions; a routed subbasin may collect its
// tributaries over several of them.
TEST_F(RoutingModelTest, TheSameRoutedSubbasinInTwoDescriptionsIsAllowed) {
  section_.descriptions = "TG 1 A=1 F=1\nOL 2" + PassThrough(18) + "\nTG 1 A=1 F=1\nOL 3" + PassThrough(12) + "\n";
  Write(section_);
  auto model = Build();
  EXPECT_EQ(model->ChannelCount(), 2);
  // The later description wins: subbasin 1 is routed by channels 1 and 2, and the hand-over names
  // channel 2.
  EXPECT_EQ(model->GetRoutingTargets()->channelNumber[1], 2);
}

TEST_F(RoutingModelTest, ATooLongDescriptionLineEndsTheRunWith40) {
  // The text before the blanks has 13 characters, so the line is 1203 long and just above the
  // limit of 1200. Trailing blanks count towards the length.
  section_.descriptions = "TG 1 A=1 F=1 " + std::string(1190, ' ') + "\n";
  Write(section_);
  EXPECT_EQ(BuildCode(), 40);
  EXPECT_TRUE(Logged("string is too long (max. 1200 chars):\nTG 1"));
}

TEST_F(RoutingModelTest, TheChainRoutesTheUpstreamChannelsOutflowDownstream) {
  // The factor of the last description must reach the areas' factor but leave the routed sums
  // unchanged, so both runs share the same expected discharges.
  for (const double factor : {1.0, 2.0}) {
    WriteChain(1, factor);
    auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
    // The downstream channel's subbasin holds the tributary's whole catchment.
    const routing::SubbasinAreas& areas = model->Areas();
    // The fractions are accumulated from upstream: 0.3 + 0.2 = 0.5 for subbasin 2, then 0.5 + 0.5
    // = 1.0 for subbasin 1.
    EXPECT_DOUBLE_EQ(areas.fraction[2], 0.5);
    EXPECT_DOUBLE_EQ(areas.fraction[1], 1.0);
    EXPECT_DOUBLE_EQ(areas.factor[1], factor);
    // The model holds a pointer to runoff_, and assigning new arrays to that same object keeps the
    // pointer valid, so SetQg needn't be called again.
    SetRunoff({0.0, 1.0, 2.0, 3.0});
    model->RunTimeStep(Day(1));
    const std::vector<double> q = Routed(*model);
    // Every subbasin's water reaches the outlet within the step: 30, 18 and 12 km2.
    EXPECT_NEAR(q[1], Discharge(1.0, 30.0) + Discharge(2.0, 18.0) + Discharge(3.0, 12.0), 1e-9) << factor;
    // Both terms are 36000 m3 per step (2 mm over 18 km2 and 3 mm over 12 km2), or 10 m3/s each,
    // so 20 m3/s leave subbasin 2. The outlet adds its own 8.33 m3/s.
    EXPECT_NEAR(q[2], Discharge(2.0, 18.0) + Discharge(3.0, 12.0), 1e-9);
    EXPECT_NEAR(q[3], Discharge(3.0, 12.0), 1e-12);  // neither routed nor routing: its own runoff
  }
}

TEST_F(RoutingModelTest, UnitZeroWritesMillimetresAndNoDescriptionsWriteTheUnroutedRunoff) {
  section_.unit = 0;
  Write(section_);
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  EXPECT_EQ(model->ChannelCount(), 0);
  EXPECT_TRUE(Logged("number inbetween areas (routings)    : 0\n"));
  // These values differ from those of the set-up, so leftovers from CheckConnections can't pass
  // for the result of the step.
  SetRunoff({0.0, 1.5, 2.5, 3.5});
  model->RunTimeStep(Day(1));
  // An exact comparison is possible because with unit 0 and no channel the runoff comes through
  // unconverted.
  EXPECT_EQ(Routed(*model), (std::vector<double>{0.0, 1.5, 2.5, 3.5}));
  model->FlushStatistics();
  const std::string stat = ReadFile(dir_.File("q.stat"));
  EXPECT_NE(stat.find("routed discharge [mm per subbasin] "), std::string::npos);
  const std::vector<std::vector<double>> rows = StatisticsRows(dir_.File("q.stat"));
  // A single row after a single step also shows that the set-up adds no row to the statistic.
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_GE(rows[0].size(), 3u);
  // Only the last three columns hold the subbasins, so the ones before them are skipped whatever
  // their number.
  EXPECT_EQ(std::vector<double>(rows[0].end() - 3, rows[0].end()), (std::vector<double>{1.5, 2.5, 3.5}));
}

// A TG line with no OL below it still makes a channel, and that channel's outflow is the
// subbasin's own runoff.
TEST_F(RoutingModelTest, ADescriptionWithoutEntriesRoutesItsSubbasinAlone) {
  section_.unit = 0;
  section_.descriptions = "TG 2 A=18 F=1\n";
  Write(section_);
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  SetRunoff({0.0, 1.0, 4.0, 3.0});
  model->RunTimeStep(Day(1));
  EXPECT_DOUBLE_EQ(model->RoutedValue(2), 4.0);
}

// Irrigation's table: subbasins 1..3 with the model's area shares, the
// demand as a weighted sum over the weights.
WithdrawalTable Withdrawals(const std::vector<double>& demand, const std::vector<double>& weights,
                            const std::vector<double>& shares) {
  // The input vectors have an unused element 0, so their indices match the table's, which run from
  // 1 to 3.
  WithdrawalTable table(3);
  for (int i = 1; i <= 3; ++i) {
    table.Demand(i) = demand[static_cast<std::size_t>(i)];
    table.WeightSum(i) = weights[static_cast<std::size_t>(i)];
    table.AreaShare(i) = shares[static_cast<std::size_t>(i)];
  }
  return table;
}

// The model divides the weighted demand by the weight sum, subtracts what the reservoirs can give
// and stops at zero. It writes the result back into the table it was handed.
TEST_F(RoutingModelTest, TheNetDemandIsTheMeanDemandLessTheReservoirsNeverBelowZero) {
  WriteChain();
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  // Each subbasin covers one branch: 1 keeps a remainder, 2 has a weight sum of 0 and must not be
  // divided by it, and 3 would end at 1 / 1 - 5 = -4 and is held at 0.
  WithdrawalTable table = Withdrawals({0, 2.0, 4.0, 1.0}, {0, 2.0, 0.0, 1.0}, {0, 0.5, 0.3, 0.2});
  model->SetWithdrawalTable(&table);
  // This array belongs to the model and is filled from outside. It has to be written before
  // RunTimeStep, which reads it for the net demand.
  IrrigationAvailability& reservoirs = *model->GetMaxIrrigationFromReservoirs();
  reservoirs.Water()[1] = 0.25;
  reservoirs.Water()[3] = 5.0;
  model->RunTimeStep(Day(1));
  EXPECT_DOUBLE_EQ(table.Demand(1), 0.75);  // 2 / 2 - 0.25
  EXPECT_DOUBLE_EQ(table.Demand(2), 0.0);   // no weight
  EXPECT_DOUBLE_EQ(table.Demand(3), 0.0);   // covered by the reservoirs
}

// Four runs that differ only in their withdrawals are compared with each other, so the expected
// differences don't depend on the routing itself.
TEST_F(RoutingModelTest, WithdrawalsLeaveTheRiverAndTheUpstreamDemandStaysAvailableDownstream) {
  const std::vector<double> runoff = {0.0, 1.0, 2.0, 3.0};
  struct Result {
    std::vector<double> available;
    double outlet;
    double demand2;
  };
  // Subbasin 2, routed by the first channel, withdraws d (with its area share).
  const auto run = [&](double d, double share2, double d3 = 0.0) {
    // Every run gets a new model, so no storage carries over from one to the next. The weights are
    // 1, which makes d and d3 the net demands in mm.
    WriteChain();
    auto model = BuildAndSetUp(runoff);
    WithdrawalTable table = Withdrawals({0, 0.0, d, d3}, {0, 1.0, 1.0, 1.0}, {0, 0.5, share2, 0.2});
    model->SetWithdrawalTable(&table);
    SetRunoff(runoff);
    model->RunTimeStep(Day(1));
    // The results are stored by value, because the model and the table end with this call.
    return Result{model->GetMaxIrrigation()->Water(), model->RoutedValue(1), table.Demand(2)};
  };
  const Result none = run(0.0, 0.3);
  const Result taken = run(0.5, 0.3);
  // The reach of subbasin 3 offers its water before its own withdrawal,
  // which the outlet then lacks.
  EXPECT_DOUBLE_EQ(none.available[3], 3.0);
  const Result reach = run(0.0, 0.3, 1.0);
  EXPECT_DOUBLE_EQ(reach.available[3], 3.0);
  // 1 mm over 12 km2 is 12000 m3 per step, so the outlet falls by 3.33 m3/s.
  EXPECT_NEAR(none.outlet - reach.outlet, Discharge(1.0, 12.0), 1e-9);
  // The outlet loses what subbasin 2 took: 0.5 mm over its 18 km2.
  EXPECT_NEAR(none.outlet - taken.outlet, Discharge(0.5, 18.0), 1e-9);
  // What subbasin 2 took upstream counts as available at subbasin 1 again.
  EXPECT_NEAR(taken.available[1], none.available[1], 1e-12);
  // Two zeros would also satisfy the comparison above, so the amount has to be shown to be
  // positive.
  EXPECT_GT(taken.available[1], 0.0);
  // A share of 0 is no demand: nothing is taken and nothing added.
  const Result noShare = run(0.5, 0.0);
  // The demand of 0.5 handed over for subbasin 2 has been reset to 0 in the table, so other
  // readers of the table see no withdrawal either.
  EXPECT_NEAR(noShare.demand2, 0.0, 0.0);
  EXPECT_NEAR(noShare.outlet, none.outlet, 1e-12);
  EXPECT_NEAR(noShare.available[1], none.available[1], 1e-12);
  // A division by the share of 0 would turn up here as an infinity or NaN.
  for (double v : noShare.available) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(RoutingModelTest, TheSetUpPassesFillTheChannelsAsTheirTravelTimesAskAndAreLoggedWithDots) {
  // With half-hour steps the number of passes differs from the number of hours, so a mix-up of the
  // two would be seen.
  section_.minutes = 30.0;
  section_.tableLine = "100 10000 20 1";
  section_.descriptions =
      "TG 2 A=30 F=1\nOL 3" + Reach(2.0, 4000.0, 12) + "\nTG 1 A=60 F=1\nOL 2" + Reach(2.0, 3000.0, 30) + "\n";
  Write(section_);
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  // The expected count comes from the model's own tables: the travel time in the first row of each
  // channel's first entry. Each time is cut to whole hours before the sum, so 1.7 h and 1.7 h
  // would count as 2, not 3.
  const int hours =
      static_cast<int>(model->Channel(1).Table(1).t[1]) + static_cast<int>(model->Channel(2).Table(1).t[1]);
  // With more than one hour, the result can't be mistaken for the single pass that short reaches
  // get as a minimum.
  ASSERT_GT(hours, 1);
  const int passes = 2 * hours;  // steps of 30 minutes
  EXPECT_EQ(model->InitialisationPasses(), passes);
  // One dot is logged for each pass, directly behind the text, and the line ends after the last
  // dot.
  EXPECT_TRUE(Logged("routing the initialization discharges (" + std::to_string(passes) + " times)" +
                     std::string(static_cast<std::size_t>(passes), '.') + "\n"))
      << Log();
}

// A storage constant of 0.01 h gives no whole hour of travel time, yet one pass is still made.
// When states are read, the passes are left out because they would route on top of the states.
TEST_F(RoutingModelTest, ShortReachesTakeOnePassAndReadStatesTakeNone) {
  WriteChain();
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  EXPECT_EQ(model->InitialisationPasses(), 1);
  EXPECT_TRUE(Logged("routing the initialization discharges (1 times).\n"));
  console_.str("");
  auto read = BuildAndSetUp({0.0, 1.0, 2.0, 3.0}, 1);
  EXPECT_EQ(read->InitialisationPasses(), 0);
  // The connections are checked in this mode as well; only the passes are dropped.
  EXPECT_TRUE(Logged("checking connection of internal inflows and abstractions"));
  EXPECT_FALSE(Logged("routing the initialization discharges"));
}

TEST_F(RoutingModelTest, HandOversOfAnInactiveModelAreNullAndNoRunoffEndsTheRun) {
  section_.switchValue = 0;
  Write(section_);
  auto off = Build();
  EXPECT_EQ(off->GetRoutingTargets(), nullptr);
  EXPECT_EQ(off->GetAbfrel(), nullptr);
  EXPECT_EQ(off->GetMaxIrrigation(), nullptr);
  EXPECT_EQ(off->GetMaxIrrigationFromReservoirs(), nullptr);
  // An inactive model takes a null runoff without an error, whereas the active one further down
  // ends with code 43.
  off->SetQg(nullptr);
  // WriteChain writes the file, so the switch has to be set back before it.
  section_.switchValue = 1;
  WriteChain();
  auto model = Build();
  EXPECT_NE(model->GetAbfrel(), nullptr);
  const RoutingTargets& targets = *model->GetRoutingTargets();
  // The tributaries stand in the order of the descriptions from element 1 on: 3 of the first
  // channel, then 2 of the second. Unused places stay 0.
  EXPECT_EQ(targets.tributaries, (std::vector<int>{0, 3, 2, 0, 0, 0, 0}));
  // Indexed by subbasin, this gives the next one downstream: 2 flows into 1 and 3 into 2. The 0 of
  // subbasin 1 marks the outlet.
  EXPECT_EQ(targets.downstream, (std::vector<int>{0, 0, 1, 2}));
  // This is indexed by the routed subbasin, so 1 has channel 2 and 2 has channel 1. Subbasin 3 is
  // only a tributary and has 0.
  EXPECT_EQ(targets.channelNumber, (std::vector<int>{0, 2, 1, 0}));
  EXPECT_EQ(ErrorCodeOf([&] { model->SetQg(nullptr); }), 43);
  EXPECT_TRUE(Logged("No valid discharges for discharge routing!"));
}

TEST_F(RoutingModelTest, TheRiverExchangeRecordsFollowEveryChannelInRoutingOrder) {
  WriteChain();
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  RiverExchangeRecords records(3);
  model->SetRiverExchangeRecords(&records);
  // A record names the channel in which its subbasin is a tributary, unlike channelNumber, which
  // names the one that routes it. Subbasin 3 therefore has 1 here, and subbasin 1, a tributary of
  // none, has 0.
  EXPECT_EQ(records[3].channel_index, 1);
  EXPECT_EQ(records[2].channel_index, 2);
  EXPECT_EQ(records[1].channel_index, 0);
  SetRunoff({0.0, 1.0, 2.0, 3.0});
  model->RunTimeStep(Day(1));
  // Subbasin 2's record holds the first channel's routed outflow.
  EXPECT_NEAR(records[2].flowm3s, Discharge(2.0, 18.0) + Discharge(3.0, 12.0), 1e-9);
  // Subbasin 3 has no channel above it, so its record holds its own runoff alone: 36000 m3 in 3600
  // s, or 10 m3/s.
  EXPECT_NEAR(records[3].flowm3s, Discharge(3.0, 12.0), 1e-9);
}

TEST_F(RoutingModelTest, ExternalInflowsEnterWithTheirDailyValuesAndTheirFaultsEndTheRun) {
  section_.unit = 1;
  const auto describe = [&](const std::string& file) {
    section_.descriptions = "TG 1 A=60 F=1\nZL 1 = extern " + file + " 2 5" + PassThrough(5) + "\n";
    Write(section_);
  };
  // The inflow file has to exist before the model is built, because a missing one already ends the
  // construction. Its header line is followed by one row per hour.
  dir_.Write("in.txt", "inflow\n2001 1 1 0 6.0\n2001 1 1 1 3.0\n");
  describe("in.txt");
  auto model = BuildAndSetUp({0.0, 0.0, 0.0, 0.0});
  // Without any runoff, the routed value of subbasin 1 is the inflow alone.
  SetRunoff({0.0, 0.0, 0.0, 0.0});
  model->RunTimeStep(ModelDate{0, 1, 1, 2001});
  // The inflow's m3/s become mm over its area and m3/s again (its constants agree to 8 digits).
  EXPECT_NEAR(model->RoutedValue(1), 6.0, 1e-7);
  model->RunTimeStep(ModelDate{1, 1, 1, 2001});
  EXPECT_NEAR(model->RoutedValue(1), 3.0, 1e-7);
  // A step beyond the file's rows.
  EXPECT_EQ(ErrorCodeOf([&] { model->RunTimeStep(ModelDate{2, 1, 1, 2001}); }), 39);
  EXPECT_TRUE(Logged("reached end of file!"));

  struct Case {
    const char* text;
    int code;
  };
  // A null text means that the file is not written, which gives 37. The other file opens with a
  // row later than the model's start date, which gives 38. Both are found during construction.
  for (const Case& c : {Case{nullptr, 37}, Case{"inflow\n2001 2 1 0 6.0\n", 38}}) {
    if (c.text != nullptr) dir_.Write("bad.txt", c.text);
    describe(c.text != nullptr ? "bad.txt" : "missing.txt");
    EXPECT_EQ(BuildCode(), c.code);
  }
  // The rows jump from hour 0 to hour 3. The first step still finds its row, and the step at hour
  // 1 meets a later date and ends with 36, not with the 39 of a file that has run out.
  dir_.Write("gap.txt", "inflow\n2001 1 1 0 6.0\n2001 1 1 3 3.0\n");
  describe("gap.txt");
  auto gap = BuildAndSetUp({0.0, 0.0, 0.0, 0.0});
  gap->RunTimeStep(ModelDate{0, 1, 1, 2001});
  EXPECT_EQ(ErrorCodeOf([&] { gap->RunTimeStep(ModelDate{1, 1, 1, 2001}); }), 36);
}

TEST_F(RoutingModelTest, TheLakeSectionDecidesTheReadModeWhenThereIsALakeGrid) {
  WriteChain();
  // With no lake grid registered, the read mode passed in is kept as it is; the cases further down
  // replace the same 3.
  auto noLake = Build(3);
  EXPECT_EQ(noLake->LakeSwitch(), 0);
  EXPECT_EQ(noLake->ReadStateMode(), 3);
  EXPECT_TRUE(
      Logged("no LAKE-grid was found in routing_model\nLake modelling is switched off for "
             "routing_model."));
  // The grid stays registered for every later Build of this test. Its presence alone counts here,
  // as all its cells are nodata.
  Grid("lake_codes", kNodata);
  struct Case {
    const char* lake;
    int spinUp;
    int lakeSwitch;
    int readStateMode;
  };
  // With the lake switch on, the mode comes from the section's readgrids value, here 1. A switch
  // of 0 gives mode 0 despite that value, and a spin-up run turns the switch off and has the same
  // effect.
  for (const Case& c : {Case{"[lake_model]\n1 flow control parameter for\n2\n3\n4\n1 readgrids for\n", 0, 1, 1},
                        Case{"[lake_model]\n0 flow control parameter for\n2\n3\n4\n1 readgrids for\n", 0, 0, 0},
                        Case{"[lake_model]\n1 flow control parameter for\n2\n3\n4\n1 readgrids for\n", 1, 0, 0}}) {
    section_.lakeSection = c.lake;
    WriteChain();
    // The constructor receives the settings, so the spin-up flag has to be set before Build.
    settings_.spinUp = c.spinUp;
    auto model = Build(3);
    EXPECT_EQ(model->LakeSwitch(), c.lakeSwitch) << c.lake << c.spinUp;
    EXPECT_EQ(model->ReadStateMode(), c.readStateMode) << c.lake << c.spinUp;
    // The descriptions are read after the lake section all the same.
    EXPECT_EQ(model->ChannelCount(), 2);
  }
}

// With the lake switch on the lake grids are looked up and the lake cells
// counted: cells with a zone, a region and a lake code (0, a soil lake,
// counts too). With the switch off nothing is looked up, so missing lake
// grids are no error.
TEST_F(RoutingModelTest, TheLakeGridsAreLookedUpAndTheLakeCellsCountedWithTheSwitchOn) {
  const std::string on = "[lake_model]\n1 flow control parameter for\n2\n3\n4\n0 readgrids for\n";
  const std::string off = "[lake_model]\n0 flow control parameter for\n2\n3\n4\n0 readgrids for\n";
  Matrix& codes = Grid("lake_codes", kNodata);
  codes[1][1] = 4.0;
  codes[1][2] = 0.0;
  codes[1][3] = 4.0;
  Matrix& regions = Grid("MPIRegions", 0.0);
  // Cell 3 has a lake code but no region and drops out, so the count is 2: cell 1 with code 4 and
  // cell 2 with code 0.
  regions[1][3] = kNodata;

  // Switch off: no ponding grid, no lookup, nothing counted.
  section_.lakeSection = off;
  WriteChain();
  auto switchedOff = Build();
  switchedOff->ReadLakeGrids();
  EXPECT_TRUE(switchedOff->LakeCellsPerInstance().empty());
  EXPECT_FALSE(Logged("lakeCellsPerMPIRank"));

  // Switch on: a required grid missing ends the run with 33.
  section_.lakeSection = on;
  WriteChain();
  auto missing = Build();
  // The construction succeeds without the grids; only ReadLakeGrids asks for them.
  EXPECT_EQ(ErrorCodeOf([&] { missing->ReadLakeGrids(); }), 33);
  EXPECT_TRUE(Logged("ponding_storage not found in memory")) << Log();

  Grid("ponding_storage", 0.0);
  Grid("real_transpiration1", 0.0);
  Grid("snowcover_outflow", 0.0);
  // The control file still has the lake switch on, so a new model on the completed registry is
  // enough.
  auto model = Build();
  console_.str("");
  model->ReadLakeGrids();
  ASSERT_EQ(model->LakeCellsPerInstance().size(), 1u);
  EXPECT_EQ(model->LakeCellsPerInstance()[0], 2);
  EXPECT_TRUE(Logged("lakeCellsPerMPIRank[0] 2")) << Log();
  // The hooks of the step do nothing on their own.
  SetRunoff({0.0, 1.0, 2.0, 3.0});
  // The set-up is done by hand here, since BuildAndSetUp would leave no room for ReadLakeGrids
  // before it.
  model->SetQg(&runoff_);
  model->CheckConnections();
  model->RunTimeStep(ModelDate{0, 1, 1, 2001});
  EXPECT_EQ(model->LakeCellsPerInstance()[0], 2);
}

TEST_F(RoutingModelTest, AFailedAllocationEndsTheConstructionWithItsCode) {
  WriteChain();
  int code = 0;
  {
    // The failure is limited to this block, so that the check and the log text after it can
    // allocate memory again.
    ScopedAllocationFailure failing(0);
    code = BuildCode();
  }
  EXPECT_EQ(code, 1) << Log();
}

}  // namespace
}  // namespace tavrin::test
