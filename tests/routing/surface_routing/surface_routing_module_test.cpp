#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/model_error.h"
#include "framework/parallel_rows.h"
#include "support/text_count.h"
#include "surface_routing_fixture.h"

// The module around the flow: its section and codes, the zones and linear
// storages that release the runoff into Qg, the warm start, tracers and
// threads.

namespace tavrin::test {
namespace {

class SurfaceRoutingModule : public SurfaceRoutingFixture {
 protected:
  // Two rows of three cells falling east to a river column.
  void SetUpSmall(double kSt = 20.0) {
    SetUpGrid(
        2, 3, 10.0, [](int, int) { return 1.0; }, [](int i, int j) { return 3.0 - j + 0.1 * i; },
        [](int, int j) { return j == 3; }, kSt);
  }
  int CodeOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ModelError& e) {
      return e.code;
    }
    return 0;
  }
  double Qg() { return model_->GetQg()->Water()[1]; }
};

TEST_F(SurfaceRoutingModule, WithoutFlowTimesTheRunoffLeavesInItsStep) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 600;
  Build(c);
  model_->BeginTimeStep(ModelDate{1, 1, 6, 2020});
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) (*inter_)[i][j] = 0.6;
  Call([](int, int) { return 3.0; });
  const double delivered = model_->LastCallBalance().delivered;
  baseflow_.Water()[1] = 0.25;
  model_->EndTimeStep(ModelDate{1, 1, 6, 2020});
  const FlowTimeZones& z = model_->Zones();
  ASSERT_EQ(z.maxzeit[1], 1);
  // QD is the mean over the six cells; the tiny retention constants pass it on.
  EXPECT_NEAR(z.QDd[0][1], delivered / 6.0, 1e-9);
  EXPECT_NEAR(z.QIi[0][1], 0.6, 1e-12);
  EXPECT_NEAR(Qg(), z.QDd[0][1] + z.QIi[0][1] + 0.25, 1e-12);
}

TEST_F(SurfaceRoutingModule, BoundsAreWholeFractionsOfTheCall) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 700;
  c.minimum = 7;
  Build(c);
  EXPECT_DOUBLE_EQ(model_->Section().kernel.maximumSubTimeStep, 720.0);
  EXPECT_DOUBLE_EQ(model_->Section().kernel.minimumSubTimeStep, 3600.0 / 514.0);
  EXPECT_NE(Log().find("longest allowed subtimestep changed from 700 to 720. Must be integer fraction of time "
                       "step in seconds."),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("shortest allowed subtimestep changed from 7 to 7.00389."), std::string::npos);
}

TEST_F(SurfaceRoutingModule, AMinimumOfZeroBecomesTheCallAndFiftySecondsStay) {
  SetUpSmall();
  SurfaceRoutingCase c;
  c.stepMinutes = 60;
  c.maximum = 50;
  c.minimum = 0;
  c.subSteps = 4;
  Build(c);
  EXPECT_DOUBLE_EQ(model_->CallSpan(), 900.0);
  EXPECT_EQ(Log().find("longest allowed"), std::string::npos);
  EXPECT_NE(Log().find("shortest allowed subtimestep changed from 0 to 900. Must"), std::string::npos) << Log();
}

}  // namespace
}  // namespace tavrin::test
