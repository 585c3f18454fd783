// The evaluations of a land-use entry run in every cell of parallel loops:
// they must not allocate. This file counts the allocations of the calling
// thread through the program's replaceable operator new
// (support/allocation_counter.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "framework/memory_handling.h"
#include "support/allocation_counter.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {
namespace {

TEST(PhenologyAllocations, EvaluationsAllocateNothing) {
  memory_handling memory;
  LanduseTableEntry e;
  e.method = LanduseMethod::kDynamicPhenology4;
  e.FixpointCount = 4;
  e.DynamicFixpoint = 2;
  // Fixpoint n stands at index n, so four fixpoints need five elements. Element 0 is the last
  // fixpoint moved back one year: 366 - 366 = 0.
  e.JulDays = {0, 1, -1, 30, 366};
  e.ActualDays = e.JulDays;
  e.AltDep = {0.01, 0.01, 0.01, 0.01, 0.01};
  // Element 0 repeats the last value, 4, to match its day in the previous year.
  e.Albedo = e.LAI = e.Z0 = e.VCF = e.RootDepth = e.rsc = e.rs_interception = e.rs_evaporation = {4, 1, 2, 3, 4};
  e.SR_StemDiameter = e.SR_ResidCovrg = e.NFactor = {4, 1, 2, 3, 4};
  e.StartVegetationPeriodForBalance = 2;
  e.StopVegetationPeriodForBalance = 3;
  Matrix start = memory.matrix(1, 1, 1, 1);
  start[1][1] = 100;
  const LayerGridList grids = {nullptr, &start};
  // The entry keeps only a pointer, so the list and the matrix must outlive the evaluations.
  e.PhenoStartGrids = &grids;
  // Copied before the stacks are set, so that e runs without cell fixpoints and the copy with
  // them.
  LanduseTableEntry cells = e;
  Matrix3D stack = memory.d3_matrix(1, 1, 1, 1, 4);
  const double levels[] = {0, 10, 100, 200, 366};
  // Level k holds the day of fixpoint k in this cell.
  for (int k = 0; k <= 4; ++k) stack[1][1][k] = levels[k];
  const LayerStackList stacks = {nullptr, &stack};
  cells.StartTimeStacks = &stacks;

  // The counter sees an allocation of this thread.
  test::StartCountingAllocations();
  { std::vector<int> probe(3); }
  // Shows that the counter works; otherwise the zero expected below would prove nothing.
  ASSERT_EQ(test::StopCountingAllocations(), 1);

  double sum = 0.0;
  test::StartCountingAllocations();
  // In 2004 these are days 183 to 210, so the loop crosses the cell's fixpoint 3 at day 200.
  for (int day = 1; day <= 28; ++day) {
    for (const LanduseTableEntry* entry : {&e, &cells}) {
      const int doy = LanduseTableEntry::DayOfYear(day, 7, 2004);
      // Everything up to the stop is counted, so nothing that may allocate, such as a test
      // assertion, belongs in this loop.
      sum += entry->GetLAI(nullptr, doy, 1, 1, 1, 300.0) + entry->GetZ0(nullptr, doy, 1, 1, 1, 300.0) +
             entry->GetVCF(nullptr, doy, 1, 1, 1, 300.0) + entry->GetRootDepth(nullptr, doy, 1, 1, 1, 300.0) +
             entry->GetRsc(nullptr, day, 7, 2004, 1, 300.0, 1, 1) +
             entry->GetRsInterception(nullptr, day, 7, 2004, 1, 300.0, 1, 1) +
             entry->GetRsEvaporation(nullptr, day, 7, 2004, 1, 300.0, 1, 1) +
             entry->GetAlbedo(nullptr, day, 7, 2004, 1, 300.0, 1, 1) +
             entry->GetStemDiameter(nullptr, day, 7, 2004, 1, 300.0, 1, 1) +
             entry->GetResidueCoverage(nullptr, day, 7, 2004, 1, 300.0, 1, 1) +
             entry->InVegetationPeriod(nullptr, doy, 1, 1, 1, 300.0) +
             entry->VegetationPeriodEnds(nullptr, doy, 1, 1, 1, 300.0) + entry->GetNFactor(nullptr, day, 7, 2004);
    }
  }
  EXPECT_EQ(test::StopCountingAllocations(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace tavrin
