// The evaluations of a land-use entry run in every cell of parallel loops:
// they must not allocate. This file counts the allocations of the calling
// thread through the program's replaceable operator new.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "framework/memory_handling.h"
#include "tables/landuse_table_entry.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

// The replacement pair hands memory from malloc to free, which the compiler
// cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tavrin {
namespace {

TEST(PhenologyAllocations, EvaluationsAllocateNothing) {
  memory_handling memory;
  LanduseTableEntry e;
  e.method = LanduseMethod::kDynamicPhenology4;
  e.FixpointCount = 4;
  e.DynamicFixpoint = 2;
  e.JulDays = {0, 1, -1, 30, 366};
  e.ActualDays = e.JulDays;
  e.AltDep = {0.01, 0.01, 0.01, 0.01, 0.01};
  e.Albedo = e.LAI = e.Z0 = e.VCF = e.RootDepth = e.rsc = e.rs_interception = e.rs_evaporation = {4, 1, 2, 3, 4};
  e.SR_StemDiameter = e.SR_ResidCovrg = e.NFactor = {4, 1, 2, 3, 4};
  e.StartVegetationPeriodForBalance = 2;
  e.StopVegetationPeriodForBalance = 3;
  Matrix start = memory.matrix(1, 1, 1, 1);
  start[1][1] = 100;
  const LayerGridList grids = {nullptr, &start};
  e.PhenoStartGrids = &grids;
  LanduseTableEntry cells = e;
  Matrix3D stack = memory.d3_matrix(1, 1, 1, 1, 4);
  const double levels[] = {0, 10, 100, 200, 366};
  for (int k = 0; k <= 4; ++k) stack[1][1][k] = levels[k];
  const LayerStackList stacks = {nullptr, &stack};
  cells.StartTimeStacks = &stacks;

  // The counter sees an allocation of this thread.
  counting = true;
  { std::vector<int> probe(3); }
  counting = false;
  ASSERT_EQ(allocations, 1);
  allocations = 0;

  double sum = 0.0;
  counting = true;
  for (int day = 1; day <= 28; ++day) {
    for (const LanduseTableEntry* entry : {&e, &cells}) {
      const int doy = LanduseTableEntry::DayOfYear(day, 7, 2004);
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
  counting = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace tavrin
