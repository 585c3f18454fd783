/*
 * Checks what a SoilTableEntry holds straight after construction with a code, before a reader or a
 * table builder has changed it.
 */
#include "tables/soil_table_entry.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(SoilTableEntry, RecordDefaultsBeforeReading) {
  const SoilTableEntry entry(4);
  EXPECT_EQ(entry.code, 4);
  EXPECT_EQ(entry.name, "");
  EXPECT_EQ(entry.method, 0);
  EXPECT_EQ(entry.LayerCount, 0);
  EXPECT_EQ(entry.RetentionPoints, 0);
  EXPECT_EQ(entry.EvapMaxDepth, 0.1);
  EXPECT_EQ(entry.PMacroThresh, 1.0);
  EXPECT_EQ(entry.MacroCapacity, 0.0);
  EXPECT_EQ(entry.CapacityRedu, 1.0);
  EXPECT_EQ(entry.GrainSizeDist, (std::array<double, 7>{0.3333, 0.3333, 0.3334, 0, 0, 0, 0}));
  EXPECT_EQ(entry.KMinFrozenSoil, -1.0);
  // The reader leaves both frozen-soil defaults as they are when KMinFrozenSoil is absent.
  EXPECT_EQ(entry.LogKMinFrozenSoil, -20.0);
  EXPECT_EQ(entry.CapacityHeadMin, -10.0);
  // 1000 intervals from 0 to -10 m make steps of 0.01 m and 1001 points once the tables are built.
  EXPECT_EQ(entry.CapacityIntervals, 1000);
  EXPECT_EQ(entry.HeatCacheSolid, -1.0);
  EXPECT_EQ(entry.HeatCacheWater, -1.0);
  // No per-layer array or table until a reader allocates it.
  EXPECT_TRUE(entry.ksat.empty());
  EXPECT_TRUE(entry.DryDensity.empty());
  EXPECT_TRUE(entry.LayersPerHorizon.empty());
  EXPECT_TRUE(entry.ThetaTable.empty());
  EXPECT_TRUE(entry.SeTable.empty());
}

}  // namespace
}  // namespace tavrin
