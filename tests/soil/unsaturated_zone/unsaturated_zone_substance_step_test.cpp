#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "unsaturated_zone_fixture.h"

// A substance through the unsaturated zone's time steps: the column moves
// it with the water, the collection puts its runoff into the flow-time
// zones and the baseflow records, the end of step forms the runoff
// concentrations. Water of one concentration everywhere leaves with that
// concentration in every component, in both forms and for any S.

namespace tavrin {
namespace {

constexpr ModelDate kDate{24, 10, 6, 2020};

struct StepCase {
  int evaporating;
  int S;
};

class UnsatzonSubstanceStepTest : public test::UnsaturatedZoneFixture, public ::testing::WithParamInterface<StepCase> {
 protected:
  // Substance 1 of concentration c in the soil, the groundwater and the
  // water reaching the soil.
  void DefineSubstance(int evaporating, double c) {
    tracers_.assign(2, TracerInfo{});
    TracerInfo& t = tracers_[1];
    t.name = "chl";
    t.evaporating = evaporating;
    t.soilini = c;
    t.gwini = c;
    t.max_conc = 1e6;
    t.path = dir_.File("");
    t.statext = "sta";
    t.gridext = "grd";
    t.statcode = 2001;
    Grid("concflux_tracer_1_input", c);
  }
  void Fill(const char* grid, double value) {
    Matrix& g = *Named(grid);
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) g[i][j] = value;
  }

  std::vector<TracerInfo> tracers_;
};

TEST_P(UnsatzonSubstanceStepTest, RunoffCarriesTheConcentrationOfTheWaterThatMadeIt) {
  constexpr double c = 0.8;
  const int S = GetParam().S;
  SetUpSoilBasin(2, 3, {1, 2});
  soils_[1].maxratio = 1000.0;
  DefineSubstance(GetParam().evaporating, c);
  auto uz = Build();
  uz->SetNumberOfSubsteps(S);
  uz->LinkTracerGrids(1, std::span<const TracerInfo>(tracers_), statistics_, 200);
  // More rain than the soil takes in a day: direct runoff beside the
  // baseflow of the table.
  Fill("precipitation", 3000.0);
  for (int step = 0; step < 3; ++step) {
    uz->BeginTimeStep(kDate);
    for (int s = 1; s <= S; ++s) uz->RunTimeStep(kDate);
    uz->EndTimeStep(kDate);
  }
  const RunoffArrays& QD = *uz->GetQD();
  const RunoffArrays& QBb = *uz->GetQBb();
  const RunoffArrays& Qg = *uz->GetQg();
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(::testing::Message() << "subbasin " << i);
    ASSERT_GT(QD.Water()[i], 0.0);
    ASSERT_GT(QBb.Water()[i], 0.0);
    EXPECT_NEAR(QD.tracers[1][i], c, 1e-9);
    EXPECT_NEAR(QBb.tracers[1][i], c, 1e-9);
    EXPECT_NEAR(Qg.tracers[1][i], c, 1e-9);
  }
  // The top layer's concentration after the step.
  EXPECT_NEAR((*Named("concstor_tracer_1_unsatzon_model"))[2][3], c, 1e-9);
  uz->ReleaseMemory();
}

// The water input's concentration grid is 0 or above in the basin: a
// negative value (nodata among them) ends the link naming the cell.
TEST_F(UnsatzonSubstanceStepTest, ANegativeInputConcentrationEndsTheLink) {
  const struct {
    double value;
    const char* shown;
  } cases[] = {{0.0, "0"}, {-0.25, "-0.25"}, {-9999.0, "-9999"}};
  for (const auto& [value, shown] : cases) {
    SCOPED_TRACE(value);
    registry_ = GridRegistry{};
    grids_.clear();
    console_.str("");
    SetUpSoilBasin(2, 3, {1, 2});
    DefineSubstance(1, 0.8);
    (*Named("concflux_tracer_1_input"))[2][2] = value;
    auto uz = Build();
    const int code =
        test::ErrorCodeOf([&] { uz->LinkTracerGrids(1, std::span<const TracerInfo>(tracers_), statistics_, 200); });
    if (value == 0.0) {
      EXPECT_EQ(code, 0) << Log();
    } else {
      EXPECT_EQ(code, 22);
      EXPECT_NE(Log().find("for unsatzon_model: an input concentration must not be negative, read " +
                           std::string(shown) + " in row 2, col 2"),
                std::string::npos)
          << Log();
    }
    uz->ReleaseMemory();
  }
}

// A start from state grids takes the substance stack as it was written: an
// amount below 0 in any level ends the link naming the stack and the level.
// An accepted stack lets the link read on to the storage-content file,
// which this fixture does not write (code 64).
TEST_F(UnsatzonSubstanceStepTest, AStoredNegativeSubstanceEndsTheLink) {
  const struct {
    double value;
    int code;
  } cases[] = {{0.0, 64}, {0.25, 64}, {-0.5, 13}};
  for (const auto& [value, code] : cases) {
    SCOPED_TRACE(value);
    registry_ = GridRegistry{};
    grids_.clear();
    console_.str("");
    SetUpSoilBasin(2, 3, {1, 2});
    DefineSubstance(0, 0.8);
    WriteStateFiles(0.3, 4.0);
    WriteStack("chlunsat.grd", 10, value);
    section_[test::kReadGridLine] = "1";
    auto uz = Build();
    EXPECT_EQ(
        test::ErrorCodeOf([&] { uz->LinkTracerGrids(1, std::span<const TracerInfo>(tracers_), statistics_, 200); }),
        code)
        << Log();
    if (code == 13) {
      EXPECT_NE(Log().find("chlunsat.grd for unsatzon_model: the substance of level 0 must not be negative, read -0.5"),
                std::string::npos)
          << Log();
    } else {
      EXPECT_NE(Log().find("error opening storage content file"), std::string::npos) << Log();
    }
    uz->ReleaseMemory();
  }
}

INSTANTIATE_TEST_SUITE_P(FormsAndSubSteps, UnsatzonSubstanceStepTest,
                         ::testing::Values(StepCase{1, 1}, StepCase{1, 3}, StepCase{0, 1}, StepCase{0, 3}),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                           return std::string(info.param.evaporating == 1 ? "Concentration" : "Amount") + "S" +
                                  std::to_string(info.param.S);
                         });

}  // namespace
}  // namespace tavrin
