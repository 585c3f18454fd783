/*
 * Tests how a sub-model links its tracers: LinkTracerGrids takes two registry records per tracer,
 * starts or reads the stored concentration, copies the zone table, writes a statistics header
 * where asked and derives a decay factor for the module's own time step. The fixture's constructor
 * fills the settings, the zones and registry record 1, then a test writes the control section and
 * builds the sub-model from it. The tests compare records, grids, files and error codes after
 * linking, and ReleaseTracerArrays has to give the records back. The last test checks the
 * arithmetic for mass, mixing and evaporation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/grid_error_codes.h"
#include "framework/sub_model_base.h"
#include "framework/sub_model_fixture.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::TestSubModel;

constexpr double kNodata = -9999.0;

// A 2 x 2 model whose zone grid has zones 1 and 2 and one cell outside the
// domain, and two tracer definitions: chl decays with a half-life of one
// day and writes its statistics, na_ does neither.
class TracerLinkTest : public test::SubModelBaseTest {
 protected:
  TracerLinkTest() {
    zones_.zoneCount = 2;
    zones_.largestCode = 2;
    // Entry 0 describes the whole domain: three cells of 100 x 100 give 3 * 100 * 100 / 1e6 =
    // 0.03. Zone 1 has one of the three cells and zone 2 has two, hence the shares 1/3 and 2/3
    // that the statistics header prints.
    zones_.entries = {ZoneEntry{3, 3, 0, 0.03, 3}, ZoneEntry{1, 1, 1, 1.0 / 3.0, 1}, ZoneEntry{2, 2, 2, 2.0 / 3.0, 2}};
    zones_.codeToPosition = {0, 1, 2};
    settings_.xllcorner = 1000.0;
    settings_.yllcorner = 2000.0;
    settings_.cellsize = 100.0;
    settings_.nodata = kNodata;
    settings_.initialStateDirectory = dir_.Path().string() + "/";
    settings_.defaultOutputDirectory = dir_.Path().string() + "/";
    // Rows and columns both run from 1 to 2, so cells are addressed from [1][1].
    zoneGrid_ = memory_handling().matrix(1, 2, 1, 2);
    zoneGrid_[1][1] = 1;
    zoneGrid_[1][2] = 2;
    zoneGrid_[2][1] = kNodata;
    zoneGrid_[2][2] = 2;
    // The record holds a pointer to the fixture's matrix, not a copy. Because record 1 is taken
    // here, the first free record is 2 before any linking.
    registry_[1].grid = &zoneGrid_;
    registry_[1].internalName = "[zone_grid]";
    registry_[1].fileName = "zones.asc";

    // Tracers are counted from 1 and index 0 is no definition, so three elements mean two tracers.
    tracers_.resize(3);
    tracers_[1].name = "chl";
    tracers_[1].radioactive = 1;
    tracers_[1].half_time = 1.0;
    // Four letters, yet the file expected below is chlsnow_.sta, so only the first three reach the
    // file name.
    tracers_[1].statext = "stat";
    tracers_[1].gridext = "grd";
    tracers_[1].statcode = 2001;  // zone means, one step per row
    tracers_[2].name = "na_";
    tracers_[2].statext = "sta";
    tracers_[2].gridext = "asc";
  }

  // The section's first line is the activity flag and its second the time step in minutes. Build
  // takes both in at once, so the section has to be written first and may be overwritten
  // afterwards.
  TestSubModel BuildWithStep(const std::string& minutes) {
    WriteSection("1\n" + minutes + "\n");
    return Build();
  }

  Matrix zoneGrid_;
  std::vector<TracerInfo> tracers_;
  StatisticsTable table_;
};

// Both definitions exist, but with a count of 0 they are ignored: record 2 stays free, and a
// release with nothing to release changes nothing.
TEST_F(TracerLinkTest, NoTracersLinkNothing) {
  TestSubModel module = BuildWithStep("1440");
  module.LinkTracerGrids(0, tracers_, table_, StatisticsTable::kCapacity);
  EXPECT_EQ(module.TracerCount(), 0);
  EXPECT_EQ(registry_.FirstFreeRecord(), 2);
  module.ReleaseTracerArrays();
  EXPECT_EQ(registry_.FirstFreeRecord(), 2);
}

TEST_F(TracerLinkTest, AnInactiveModuleLinksNothing) {
  TestSubModel module = BuildWithStep("1440");
  // The first module has already read its flag, so the 0 reaches only the sub-model built next.
  WriteSection("0\n1440\n");
  TestSubModel inactive = Build();
  inactive.LinkTracerGrids(2, tracers_, table_, StatisticsTable::kCapacity);
  EXPECT_EQ(inactive.TracerCount(), 0);
  EXPECT_EQ(registry_.FirstFreeRecord(), 2);
  // The active module's grids are the first flux grids found.
  module.LinkTracerGrids(2, tracers_, table_, StatisticsTable::kCapacity);
  EXPECT_EQ(registry_[3].internalName, "concflux_tracer_1_snow_model");
  module.ReleaseTracerArrays();
  inactive.ReleaseTracerArrays();
}

// Record 1 is the zone grid, so tracer n gets its storage grid in record 2n and its flux grid in
// 2n + 1. Both grids of a tracer share one file name, put together from the tracer's name, snow_
// and its gridext.
TEST_F(TracerLinkTest, RegistersTheTwoConcentrationGridsOfEachTracer) {
  TestSubModel module = BuildWithStep("1440");
  module.LinkTracerGrids(2, tracers_, table_, StatisticsTable::kCapacity);
  ASSERT_EQ(module.TracerCount(), 2);

  const struct {
    int record;
    const char* name;
    std::string file;
  } expected[] = {
      {2, "concstor_tracer_1_snow_model", "chlsnow_.grd"},
      {3, "concflux_tracer_1_snow_model", "chlsnow_.grd"},
      {4, "concstor_tracer_2_snow_model", "na_snow_.asc"},
      {5, "concflux_tracer_2_snow_model", "na_snow_.asc"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(registry_[e.record].internalName, e.name);
    EXPECT_EQ(registry_[e.record].fileName, e.file) << e.name;
  }
  // Addresses are compared, not values: the registry has to refer to the module's own matrices.
  EXPECT_EQ(registry_[2].grid, &module.Tracer(1).concstor);
  EXPECT_EQ(registry_[3].grid, &module.Tracer(1).concflux);
  EXPECT_EQ(module.Tracer(1).concstorIndex, 2);
  EXPECT_EQ(module.Tracer(2).concfluxIndex, 5);

  // The stored concentration starts at 0 in the domain, nodata outside.
  const Matrix& stored = module.Tracer(1).concstor;
  EXPECT_EQ(stored[1][1], 0.0);
  EXPECT_EQ(stored[1][2], 0.0);
  EXPECT_EQ(stored[2][1], kNodata);
  EXPECT_EQ(stored[2][2], 0.0);

  // The zone copy keeps codes and area fractions, with cleared accumulators.
  const std::vector<ZoneEntry>& zones = module.Tracer(1).zones;
  ASSERT_EQ(zones.size(), 3u);
  EXPECT_EQ(zones[2].code, 2.0);
  EXPECT_DOUBLE_EQ(zones[2].areaFraction, 2.0 / 3.0);
  EXPECT_EQ(zones[0].weightSum, 0.0);
}

TEST_F(TracerLinkTest, WritesTheHeaderOfTheConcentrationStatistic) {
  TestSubModel module = BuildWithStep("1440");
  module.LinkTracerGrids(1, tracers_, table_, StatisticsTable::kCapacity);
  EXPECT_EQ(module.Tracer(1).statisticFileName, "chlsnow_.sta");
  // The file is read while the module still exists, so the header must be on disk when
  // LinkTracerGrids returns, not only after a later close.
  const std::string text = test::ReadFile(dir_.File("chlsnow_.sta"));
  EXPECT_EQ(text,
            "YY\tMM\tDD\tHH\t\"1\"\t\"2\"\ttot_average\n"
            "tracer concentration for tracer 1 (chl) _submodel:snow_model\n"
            "--\t--\t--\t--\t0.3333333\t0.6666667\t1.0000\n");
  // The table holds a pointer to the name; a null one has to stop the test here, before the next
  // line dereferences it.
  ASSERT_NE(table_.entries[0].name, nullptr);
  EXPECT_EQ(*table_.entries[0].name, "tracer concentration for tracer 1 (chl) _submodel:snow_model");
}

// Both modules link the same definitions one after the other. If the first one scaled the shared
// half_time to its step, the second would start from a wrong value, so the factor has to live in
// each module's own tracer. For the hourly module the exponent is 60 / 1440 = 1/24, which gives
// about 0.9715.
TEST_F(TracerLinkTest, EachModuleDecaysWithItsOwnTimeStep) {
  TestSubModel daily = BuildWithStep("1440");
  daily.LinkTracerGrids(2, tracers_, table_, StatisticsTable::kCapacity);
  TestSubModel hourly = BuildWithStep("60");
  hourly.LinkTracerGrids(2, tracers_, table_, StatisticsTable::kCapacity);

  // A half-life of one day: half is left after a day, 0.5^(1/24) after an hour.
  EXPECT_NEAR(daily.Tracer(1).decayFactor, 0.5, 1e-10);
  EXPECT_NEAR(hourly.Tracer(1).decayFactor, std::pow(0.5, 1.0 / 24.0), 1e-10);
  EXPECT_EQ(daily.Tracer(2).decayFactor, 0.0);  // does not decay
  EXPECT_EQ(tracers_[1].half_time, 1.0);        // the shared record stays as read
}

TEST_F(TracerLinkTest, StoredConcentrationIsReadWhenTheModuleReadsItsStorageGrids) {
  dir_.Write("chlsnow_.grd",
             "ncols 2\nnrows 2\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n"
             "0.5 1.5\n-9999 2.5\n");
  TestSubModel module = BuildWithStep("1440");
  // The switch has to be set before linking, because the storage grid is read inside
  // LinkTracerGrids.
  module.SetReadStorageGrids(1);
  module.LinkTracerGrids(1, tracers_, table_, StatisticsTable::kCapacity);
  const Matrix& stored = module.Tracer(1).concstor;
  EXPECT_EQ(stored[1][1], 0.5);
  EXPECT_EQ(stored[1][2], 1.5);
  EXPECT_EQ(stored[2][2], 2.5);
  EXPECT_EQ(registry_[2].grid, &stored);
}

// No chlsnow_.grd is written here. The grid reader's error has to come through instead of a silent
// start from 0.
TEST_F(TracerLinkTest, MissingStorageGridEndsTheRunWithTheReadersCode) {
  TestSubModel module = BuildWithStep("1440");
  module.SetReadStorageGrids(1);
  EXPECT_EQ(ErrorCodeOf([&] { module.LinkTracerGrids(1, tracers_, table_, StatisticsTable::kCapacity); }),
            error_code::kGridOpen);
}

// Fills records 2..last with placeholder grids.
void OccupyRecords(GridRegistry& registry, int last) {
  // An internal name is enough to make a record count as taken; the grid pointer is left alone.
  for (int i = 2; i <= last; ++i) registry[i].internalName = "taken_" + std::to_string(i);
}

TEST_F(TracerLinkTest, TheLastTwoRecordsTakeOneTracerAndNoMore) {
  // Records 998 and 999 stay free: tracer 1 takes both, and tracer 2 finds no place for its
  // storage grid.
  OccupyRecords(registry_, 997);
  TestSubModel module = BuildWithStep("1440");
  // Empties the captured output, so that the text found below can only come from linking.
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { module.LinkTracerGrids(2, tracers_, table_, StatisticsTable::kCapacity); }), 12);
  EXPECT_EQ(registry_[998].internalName, "concstor_tracer_1_snow_model");
  EXPECT_EQ(registry_[999].internalName, "concflux_tracer_1_snow_model");
  EXPECT_NE(Console().find("no free grid left. Please contact the author to set the number of available grids to a "
                           "larger value 1000"),
            std::string::npos);
  // Linking stopped halfway, yet the records of the tracer that was finished must still be given
  // back; the occupied ones up to 997 stay.
  module.ReleaseTracerArrays();
  EXPECT_EQ(registry_.FirstFreeRecord(), 998);
}

TEST_F(TracerLinkTest, FluxGridBeyondTheLastRecordEndsTheRun) {
  // Only record 999 is free. The storage grid takes it and the flux grid fails, with a message of
  // its own.
  OccupyRecords(registry_, 998);
  TestSubModel module = BuildWithStep("1440");
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { module.LinkTracerGrids(1, tracers_, table_, StatisticsTable::kCapacity); }), 12);
  EXPECT_NE(Console().find("no free grid in memory,(max. 1000)!"), std::string::npos);
}

TEST_F(TracerLinkTest, ReleaseFreesTheRecordsForTheNextLinking) {
  TestSubModel module = BuildWithStep("1440");
  module.LinkTracerGrids(2, tracers_, table_, StatisticsTable::kCapacity);
  module.ReleaseTracerArrays();
  EXPECT_EQ(module.TracerCount(), 0);
  EXPECT_EQ(registry_.FirstFreeRecord(), 2);
  // The pointer has to go together with the matrix it refers to, or the registry would keep a
  // dangling one.
  EXPECT_EQ(registry_[2].grid, nullptr);
  module.ReleaseTracerArrays();  // a second release does nothing
  EXPECT_EQ(registry_.FirstFreeRecord(), 2);
}

TEST_F(TracerLinkTest, MoreTracersThanDefinitionsIsAnError) {
  TestSubModel module = BuildWithStep("1440");
  // Tracer 3 would be tracers_[3], one past the end of the three elements.
  EXPECT_EQ(ErrorCodeOf([&] { module.LinkTracerGrids(3, tracers_, table_, StatisticsTable::kCapacity); }), 103);
}

TEST_F(TracerLinkTest, ConcentrationFormulas) {
  TestSubModel module = BuildWithStep("1440");
  EXPECT_EQ(module.TracerMass(2.5, 4.0), 10.0);
  // Mixing is the mean weighted by volume: (1 * 3 + 4 * 1) / (3 + 1) = 1.75. Two empty volumes
  // must give 0 and not a division by zero.
  const struct {
    double concA, concB, volA, volB, mixed;
  } mixes[] = {
      {1.0, 3.0, 1.0, 1.0, 2.0},  // equal volumes: the mean
      {2.0, 0.0, 3.0, 1.0, 1.5},  // dilution by clean water
      {5.0, 7.0, 0.0, 0.0, 0.0},  // no water at all
      {1.0, 4.0, 3.0, 1.0, 1.75},
  };
  for (const auto& m : mixes) {
    EXPECT_DOUBLE_EQ(module.MixConcentration(m.concA, m.concB, m.volA, m.volB), m.mixed) << m.concA << " " << m.volA;
  }
  // Evaporation removes water but keeps the mass: 2 * 10 / (10 - 5) = 4. When all the water goes,
  // the result is defined as 0.
  const struct {
    double conc, vol, loss, enriched;
  } losses[] = {
      {2.0, 10.0, 5.0, 4.0},  // half the water evaporates: twice the concentration
      {2.0, 10.0, 0.0, 2.0},
      {2.0, 5.0, 5.0, 0.0},  // nothing left
  };
  for (const auto& l : losses) {
    EXPECT_DOUBLE_EQ(module.EnrichConcentration(l.conc, l.vol, l.loss), l.enriched) << l.vol << " " << l.loss;
  }
}

}  // namespace
}  // namespace tavrin
