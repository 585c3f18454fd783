// Abstractions and reservoirs in the network of the routing model: the
// internal transfers and their connection check, the caps of the
// receivers' flow, and the reservoir water for irrigation.

#include <cmath>
#include <string>
#include <vector>

#include "framework/discharge_depth.h"
#include "routing/routing_model/routing_model_fixture.h"

namespace tavrin::test {
namespace {

// Three subbasins of a 60 km2 model: 1 (30 km2), 2 (18 km2), 3 (12 km2).
class RoutingElementsTest : public RoutingModelFixture {
 protected:
  void SetUp() override { SetUpSubbasins({1, 2, 3}, {0.5, 0.3, 0.2}, 60.0); }
  void WriteDescriptions(const std::string& descriptions, const std::string& rules = "") {
    section_.descriptions = descriptions;
    section_.lakeSection = rules;
    Write(section_);
  }
  static ModelDate Day(int day) { return ModelDate{0, day, 1, 2001}; }
  RoutingSection section_;
};

constexpr char kNoCaps[] = "\n\n\n\n";

// Channel 1 hands all the runoff of subbasin 1 to the inflow of channel
// 2: in every step the m3/s it takes is the discharge the inflow reach
// receives, and over the run the volumes agree.
TEST_F(RoutingElementsTest, AnInternalTransferConservesWater) {
  WriteDescriptions("TG 1 A=30 F=1 AL 1 (= intern 0 1 1e9 mm)\nTG 2 A=18 F=1\nZL 1 = intern" + PassThrough(30) + "\n");
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  const routingclass& receiver = model->Channel(2);
  const int k = receiver.FirstInflowEntry();
  ASSERT_TRUE(receiver.IsInternalInflow(k));
  double taken = 0.0, received = 0.0;
  for (int day = 1; day <= 5; ++day) {
    const double runoff = 1.0 + day;
    SetRunoff({0.0, runoff, 2.0, 3.0});
    model->RunTimeStep(Day(day));
    const routing::RoutingFlows& flows = *model->Flows();
    const double transfer = DepthToDischarge(runoff, 30.0, 60.0);
    // The inflow position holds the depth the inflow's reach routes: the
    // transfer over the reach's area.
    const double depth = flows.runoffSub[0][1][4];
    EXPECT_NEAR(depth, DischargeToDepth(transfer, receiver.EntryArea(k), 60.0), 1e-12 * depth) << day;
    // Back in m3/s to the round-off of the named factors (0.06 * 16.6666667 = 1 + 2e-9).
    const double inflow = DepthToDischarge(depth, receiver.EntryArea(k), 60.0);
    EXPECT_NEAR(inflow, transfer, 1e-8 * transfer) << day;
    EXPECT_NEAR(flows.runoff[0][1], 0.0, 1e-12);  // nothing left at the outlet of 1
    taken += transfer * 3600.0;
    received += inflow * 3600.0;
  }
  EXPECT_NEAR(received, taken, 1e-8 * taken);
  // The receiver routes the transfer: its outlet carries its own runoff and the inflow.
  EXPECT_NEAR(model->RoutedValue(2), DepthToDischarge(2.0, 18.0, 60.0) + DepthToDischarge(6.0, 30.0, 60.0), 1e-6);
}

TEST_F(RoutingElementsTest, EveryInternalInflowHasExactlyOneInternalAbstraction) {
  const std::string zl = "ZL 1 = intern" + PassThrough(5);
  struct Case {
    std::string descriptions;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"TG 1 A=30 F=1 AL 1 = intern 0 1 1 mm\nTG 2 A=18 F=1\n" + zl + "\nTG 3 A=12 F=1 AL 1 = intern 0 1 1 mm\n", 300,
       "in routing description 3 for TG 3:\nInflow 1 is already connected to an internal abstraction.\nEach abstaction "
       "(AL-element) must be conencted to exactly one internal inflow(ZL-element)\n"},
      {"TG 2 A=18 F=1\n" + zl + "\nAL 1 = intern 0 1 1 mm\n", 301,
       "Abstraction AL 1 from routing description 1 and inflow ZL 1 are both defined for the same routing-subbasin TG "
       "2.\nthis is not allowed\n"},
      {"TG 2 A=18 F=1\n" + zl + "\n", 302,
       "in routing description 1 for TG 2:\nInternal Inflow ZL 1 has no conenction to an internal abstraction.\nthis "
       "is not allowed\n"},
      {"TG 1 A=30 F=1 AL 1 = intern 0 1 1 mm\n", 303,
       "in routing description 1 for TG 1:\nInternal abstraction AL 1 is not connected to any internal inflow.\n"},
  };
  for (const Case& c : cases) {
    console_.str("");
    WriteDescriptions(c.descriptions);
    auto model = Build();
    SetRunoff({0.0, 1.0, 2.0, 3.0});
    model->SetQg(&runoff_);
    EXPECT_EQ(ErrorCodeOf([&] { model->CheckConnections(); }), c.code) << c.descriptions;
    EXPECT_TRUE(
        Logged(" ---> Error in connecting internal abstractions with internal inflows:\n" + std::string(c.message)))
        << Log();
    model->ReleaseMemory();
  }
}

// A pair in descriptions 2 and 5 is accepted; an external abstraction
// needs no inflow.
TEST_F(RoutingElementsTest, APairInDescriptionsTwoAndFiveIsAccepted) {
  SetUpSubbasins({1, 2, 3, 4, 5}, {0.2, 0.2, 0.2, 0.2, 0.2}, 50.0);
  WriteDescriptions(
      "TG 1 A=10 F=1\nTG 2 A=10 F=1 AL 1 = intern 0 1 1 mm\nTG 3 A=10 F=1 AL 2 = extern x.txt 0 1 1 mm\n"
      "TG 4 A=10 F=1\nTG 5 A=10 F=1 ZL 1 = intern" +
      PassThrough(10) + "\n");
  auto model = Build();
  SetRunoff({0.0, 1.0, 1.0, 1.0, 1.0, 1.0});
  model->SetQg(&runoff_);
  EXPECT_EQ(ErrorCodeOf([&] { model->CheckConnections(); }), 0) << Log();
  EXPECT_EQ(model->Channel(2).Abstraction(1).ReceiverIndex(), 5);
  EXPECT_EQ(model->Channel(2).Abstraction(1).InflowIndex(), 6);
}

// A reservoir-fed abstraction keeps the receiver's flow at TargetCap where
// the receiver has a water cascade, as a tributary of a downstream
// channel; at an outlet it takes what its rule gives.
TEST_F(RoutingElementsTest, TheCapOfAReservoirFedAbstractionActsOnlyAtACascade) {
  const std::string rules =
      "[abstraction_rule_reservoir_1]\n2\n0 0\n1e9 0\n\n\n\n"
      "[abstraction_rule_abstraction_1]\n2\n0 5\n1e9 5\nTargetCap = 12\n\n\n\n";
  const std::string feeder =
      "TG 1 A=30 F=1 SP 1 file = r1.txt V0 = 1e8 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600\n"
      "AL 1 = intern_with_rule_from_reservoir\nTG 2 A=18 F=1\nZL 1 = intern" +
      Reach(2.0, 5000, 30) + "\n";
  for (const bool tributary : {false, true}) {
    SCOPED_TRACE(tributary);
    WriteDescriptions(feeder + (tributary ? "TG 3 A=60 F=1\nOL 2" + Reach(2.0, 5000, 48) + "\n" : std::string()),
                      rules);
    auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
    for (int day = 1; day <= 3; ++day) {
      SetRunoff({0.0, 1.0, 2.0, 3.0});
      const routing::RoutingFlows& flows = *model->Flows();
      double expected = 5.0;
      if (tributary) {
        // The receiver's cascade and the transfer's share in it, as the step finds them.
        const double qr = DepthToDischarge(flows.cascade[0][2].get()[1], model->Channel(2).TgArea(), 60.0);
        const double qa = DepthToDischarge(flows.cascade[0][4].get()[1], 30.0, 60.0);
        expected = std::min(5.0, std::max(0.0, 12.0 - (qr - qa)));
      } else {
        EXPECT_EQ(flows.cascade[0][2].get(), nullptr);
      }
      model->RunTimeStep(Day(day));
      EXPECT_NEAR(model->Channel(1).Abstraction(1).ResultRate(), expected, 1e-9) << day;
      if (tributary) {
        EXPECT_LT(model->Channel(1).Abstraction(1).ResultRate(), 5.0 - 1e-3);
      }
    }
    model->ReleaseMemory();
  }
}

// The reservoir water for irrigation is a depth over the subbasin, as the
// demand: at a routed subbasin with a tributary and an area factor of 2 the
// depth g over the subbasin's area a A holds the whole volume, and a
// covered demand g' takes g' a A 1000 m3 from the reservoir.
TEST_F(RoutingElementsTest, ReservoirWaterIsADepthOverTheSubbasin) {
  WriteDescriptions("TG 2 A=30 F=2\nOL 3" + PassThrough(12) + "\nSP 1 file = r.txt V0 = 1e6 C0 = 0 0 0 0 0 0 0 0 0\n",
                    "[abstraction_rule_reservoir_1]\n2\n0 0\n1e9 0\n\n\n\n");
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  WithdrawalTable table(3);
  for (int i = 1; i <= 3; ++i) table.AreaShare(i) = std::vector<double>{0, 0.5, 0.3, 0.2}[static_cast<std::size_t>(i)];
  model->SetWithdrawalTable(&table);
  IrrigationAvailability& reservoirs = *model->GetMaxIrrigationFromReservoirs();
  SetRunoff({0.0, 0.0, 0.0, 0.0});
  model->RunTimeStep(Day(1));
  const SP_class& r = model->Channel(1).Reservoir(1);
  const double a = 0.3, area = 60.0;
  EXPECT_NEAR(reservoirs[0][2] * a * area * 1000.0, r.Volume(), 1e-6 * r.Volume());
  const double before = r.Volume();
  reservoirs[0][2] = 2.0;  // irrigation covered 2 mm over subbasin 2
  model->RunTimeStep(Day(2));
  EXPECT_NEAR(r.Term(routing::kIrrig), 2.0 * a * area * 1000.0, 1e-6);
  EXPECT_NEAR(r.Volume(), before - 2.0 * a * area * 1000.0, 1e-3);
}

// Two reservoirs in one description: the second takes the release of the
// first; the abstraction sum and irrigation go to the last one only.
TEST_F(RoutingElementsTest, TheSecondReservoirTakesTheReleaseOfTheFirst) {
  WriteDescriptions(
      "TG 1 A=30 F=1 SP 1 file = r1.txt V0 = 0 C0 = 0 0 0 0 0 0 0 0 0 SP 2 file = r2.txt V0 = 5e4 C0 = 0 0 0 0 0 0 0 0 "
      "0\nAL 1 = extern x1.txt 0 1 0.5 m3/s\n",
      "[abstraction_rule_reservoir_1]\n2\n0 0\n1e12 2.777777777777778e8\n\n\n\n"
      "[abstraction_rule_reservoir_2]\n2\n0 0\n1e12 0\n\n\n\n");
  auto model = BuildAndSetUp({0.0, 0.0, 0.0, 0.0});
  SetRunoff({0.0, 1.0, 0.0, 0.0});
  model->RunTimeStep(Day(1));
  const routingclass& channel = model->Channel(1);
  const SP_class& first = channel.Reservoir(1);
  const SP_class& second = channel.Reservoir(2);
  EXPECT_NEAR(first.Term(routing::kQin), DepthToDischarge(1.0, 30.0, 60.0) * 3600.0, 1e-6);
  EXPECT_GT(first.Term(routing::kQout), 0.0);
  EXPECT_NEAR(second.Term(routing::kQin), first.Term(routing::kQout), 1e-6 * first.Term(routing::kQout));
  EXPECT_EQ(first.Term(routing::kAbstr), 0.0);
  // AL 1 takes its 0.5 m3/s from the last reservoir.
  EXPECT_NEAR(second.Term(routing::kAbstr), 0.5 * 3600.0, 1e-4);
}

// The area check replaces AE by the zone grid's area and rescales the
// fixed depths of the abstractions with it.
TEST_F(RoutingElementsTest, TheAreaCheckRescalesTheFixedAbstractions) {
  WriteDescriptions("TG 1 A=20 F=1 AL 1 = extern x1.txt 0 1 3 mm\n");
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  const AL_class& a = model->Channel(1).Abstraction(1);
  EXPECT_DOUBLE_EQ(a.ConversionArea(), 30.0);
  EXPECT_DOUBLE_EQ(a.Fixed().maximum, 3.0 * 20.0 / 30.0);
  EXPECT_TRUE(Logged("Basin 1: area in contr.file: 20 <-> zone-grid 30 (adjusted to the latter)"));
}

// With the lake switch every reservoir is a lake on the cells of its
// number: its volume stands as ponding there from the start, it writes its
// waterlevel-volume table, and a step without inflow closes its balance.
TEST_F(RoutingElementsTest, AReservoirWithTheLakeSwitchIsALakeOnItsCells) {
  Matrix& codes = Grid("lake_codes", kNodata);
  codes[1][1] = 1.0;  // the cell of subbasin 1 (100 m x 100 m)
  Matrix& ponding = Grid("ponding_storage", 0.0);
  Grid("max_ponding_storage", 500.0);
  Matrix& zones = Grid("zonegrid_soilmodel", 0.0);
  for (int j = 1; j <= 3; ++j) zones[1][j] = j;
  Grid("[elevation_model]", 100.0);
  Grid("real_transpiration1", 0.0);
  Grid("precipitation", 0.0);
  const std::string lake = "[lake_model]\n1 flow control parameter for\n2\n3\n4\n0 readgrids for\n";
  WriteDescriptions("TG 1 A=30 F=1 SP 1 file = r.txt V0 = 1000 C0 = 0 0 0 0 0 0 0 0 0\n",
                    lake + "[abstraction_rule_reservoir_1]\n2\n0 0\n1e9 0\n\n\n\n");
  auto model = BuildAndSetUp({0.0, 0.0, 0.0, 0.0});
  const SP_class& r = model->Channel(1).Reservoir(1);
  ASSERT_TRUE(r.IsLake());
  // 1000 m3 on 10^4 m2: 0.1 m.
  EXPECT_NEAR(ponding[1][1], 100.0, 1e-9);
  EXPECT_NE(ReadFile(dir_.File("W_V_Table_01.dat")).find("waterlevel-volume-table lake 1\n"), std::string::npos);
  model->RunTimeStep(Day(1));
  EXPECT_NEAR(r.Volume(), 1000.0, 1e-9);
  EXPECT_NEAR(r.Term(routing::kErr), 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(r.Area(), 1e4);
  EXPECT_NEAR(r.VolumeToLevel(r.Volume()), 100.1, 1e-9);

  // Reading stored states ("readgrids" 1), the lake starts from the ponding
  // the soil read: 50 mm on 10^4 m2, whatever V0 says.
  WriteDescriptions("TG 1 A=30 F=1 SP 1 file = r.txt V0 = 1000 C0 = 0 0 0 0 0 0 0 0 0\n",
                    "[lake_model]\n1 flow control parameter for\n2\n3\n4\n1 readgrids for\n"
                    "[abstraction_rule_reservoir_1]\n2\n0 0\n1e9 0\n\n\n\n");
  ponding[1][1] = 50.0;
  auto stored = Build(0);
  EXPECT_EQ(stored->ReadStateMode(), 1);
  EXPECT_NEAR(stored->Channel(1).Reservoir(1).Volume(), 500.0, 1e-9);
  EXPECT_EQ(ponding[1][1], 50.0);

  // A grid the lake needs that is not registered ends the run with 33.
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    if (registry_[index].internalName == "max_ponding_storage") registry_[index].internalName = "other";
  }
  EXPECT_EQ(BuildCode(), 33);
  EXPECT_TRUE(Logged("max_ponding_storage not found in memory")) << Log();
}

// The elements' rows reach their files when the model flushes its
// statistics (Ctrl-C option 3) and when it is released.
TEST_F(RoutingElementsTest, FlushingTheStatisticsFlushesTheElements) {
  WriteDescriptions(
      "TG 1 A=30 F=1 AL 1 = extern a1.txt 0 0.5 1e9 mm SP 1 file = r1.txt V0 = 0 C0 = 0 0 0 0 0 0 0 0 0\n",
      "[abstraction_rule_reservoir_1]\n2\n0 0\n1e9 1e3\n\n\n\n");
  auto model = BuildAndSetUp({0.0, 1.0, 2.0, 3.0});
  SetRunoff({0.0, 1.0, 2.0, 3.0});
  model->RunTimeStep(Day(1));
  model->RunTimeStep(Day(2));
  model->FlushStatistics();
  EXPECT_EQ(ReadFile(dir_.File("a1.txt")).find("2001\t 1\t 1\t 0\t"), 50u) << ReadFile(dir_.File("a1.txt"));
  const std::string rows = ReadFile(dir_.File("r1.txt"));
  EXPECT_NE(rows.find("\n2001\t 1\t 2\t 0\t"), std::string::npos) << rows;
  // The release flushes what is left.
  model->RunTimeStep(Day(3));
  EXPECT_EQ(ReadFile(dir_.File("r1.txt")), rows);
  model->ReleaseMemory();
  EXPECT_NE(ReadFile(dir_.File("r1.txt")).find("\n2001\t 1\t 3\t 0\t"), std::string::npos);
  EXPECT_NE(ReadFile(dir_.File("a1.txt")).find("\n2001\t 1\t 3\t 0\t"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
