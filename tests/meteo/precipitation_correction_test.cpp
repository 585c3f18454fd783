#include "meteo/precipitation_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "meteo/interpolator_fixture.h"
#include "support/error_code.h"

// The gauge correction on cases computed by hand: rain above the threshold
// temperature and snow at or below it, with the wind speed at each station
// from the wind interpolator; on the station values before the
// interpolation and on the precipitation grid.

namespace tavrin::test {
namespace {

constexpr double kNodata = -9999.0;

// Threshold 0.5; rain 1.02 + 0.01 u, snow 1.10 + 0.08 u.
std::string CorrectionSection(int doIt) {
  return "[precipitation_correction]\n" + std::to_string(doIt) +
         " do_it\n0.5 threshold\n1.02 rain constant\n0.01 rain slope\n1.10 snow constant\n0.08 snow slope\n";
}

class PrecipitationCorrection : public InterpolatorTest {
 protected:
  PrecipitationCorrection() { PrepareDefault(); }

  // Interpolators of the named variables by the nearest station, each from
  // "<variable>.dat" with the two stations of the fixture and the same
  // values on 1.1. and 2.1.2001.
  void BuildVariables(const std::vector<std::pair<std::string, std::string>>& valuesByVariable, int doIt,
                      int precipitationMethod = 4) {
    std::string text = "[other]\n0\n\n" + CorrectionSection(doIt);
    for (const auto& [variable, values] : valuesByVariable) {
      InterpolatorSection section;
      section.variable = variable;
      section.method = variable == "precipitation" ? precipitationMethod : 4;
      if (section.method == 10) section.thirdLine = "2000 3000 50 0 0 one line below the inversions";
      section.stationLine = variable + ".dat";
      text += section.Text();
      dir_.Write(variable + ".dat",
                 StationFileText({500, 1500}, {0, 100}, {0, 0}, {"2001 1 1 0 " + values, "2001 1 2 0 " + values}));
    }
    dir_.Write("run.ctl", text);
    for (const auto& entry : valuesByVariable) interpolators_.push_back(BuildVariable(entry.first));
    correction_ = std::make_unique<precicorrclass>(&log_, settings_, interpolators_, 1);
  }

  meteointerpol& Variable(const std::string& name) {
    for (auto& interpolator : interpolators_) {
      if (interpolator->variableName == name) return *interpolator;
    }
    throw std::runtime_error("no interpolator " + name);
  }
  double StationValue(int k) { return Variable("precipitation").Stations(0).Stations().value[k]; }

  std::vector<std::unique_ptr<meteointerpol>> interpolators_;
  std::unique_ptr<precicorrclass> correction_;
};

TEST_F(PrecipitationCorrection, TheFactorSeparatesRainFromSnowAtTheThreshold) {
  BuildVariables({{"precipitation", "10 10"}}, 1);
  struct Case {
    double temperature, wind, expected;
  };
  for (const Case& c : {Case{5.0, 2.0, 10 * (1.02 + 0.02)}, Case{0.5, 0.0, 10 * 1.10}, Case{0.50001, 0.0, 10 * 1.02},
                        Case{-3.0, 4.0, 10 * (1.10 + 0.32)}}) {
    EXPECT_DOUBLE_EQ(correction_->Corrected(10.0, c.temperature, c.wind), c.expected) << c.temperature;
  }
}

TEST_F(PrecipitationCorrection, StationValuesTakeTemperatureAndWindAtEachStation) {
  BuildVariables({{"temperature", "5 -3"}, {"precipitation", "10 10"}, {"wind_speed", "2 4"}}, 1);
  meteointerpol& precipitation = Variable("precipitation");
  for (auto& interpolator : interpolators_) interpolator->ReadNextTimeStep();
  EXPECT_EQ(precipitation.Stations(0).Stations().allEqual, 1) << "two gauges of 10 mm";
  correction_->PreciCorrStations();
  EXPECT_DOUBLE_EQ(StationValue(1), 10 * (1.02 + 0.01 * 2)) << "rain at 5 degrees";
  EXPECT_DOUBLE_EQ(StationValue(2), 10 * (1.10 + 0.08 * 4)) << "snow at -3 degrees";
  EXPECT_EQ(precipitation.Stations(0).Stations().allEqual, 0) << "the corrected values differ";
  precipitation.RunTimeStep(ModelDate{0, 2, 1, 2001});
  EXPECT_DOUBLE_EQ(precipitation.ResultGrid()[1][1], 10.4) << "the cell nearest to station 1";
  EXPECT_DOUBLE_EQ(precipitation.ResultGrid()[2][3], kNodata);
}

TEST_F(PrecipitationCorrection, WithoutTemperatureAndWindOnlyTheRainConstantApplies) {
  BuildVariables({{"precipitation", "10 -1000"}}, 1);
  correction_->PreciCorrStations();
  EXPECT_DOUBLE_EQ(StationValue(1), 10 * 1.02);
  EXPECT_EQ(StationValue(2), -1000.0) << "a missing value stays missing";
}

TEST_F(PrecipitationCorrection, SwitchedOffItChangesNothing) {
  BuildVariables({{"temperature", "5 -3"}, {"precipitation", "10 10"}}, 0);
  correction_->PreciCorrStations();
  correction_->PreciCorrGrid();
  EXPECT_EQ(StationValue(1), 10.0);
  EXPECT_EQ(StationValue(2), 10.0);
}

TEST_F(PrecipitationCorrection, TheGridCorrectionKeepsNodataAndTakesInvalidInputsAsRainAndCalm) {
  BuildVariables({{"temperature", "-5 -5"}, {"precipitation", "10 20"}, {"wind_speed", "1 1"}}, 1);
  for (auto& interpolator : interpolators_) interpolator->RunTimeStep(start_);
  Matrix& temperature = const_cast<Matrix&>(Variable("temperature").ResultGrid());
  Matrix& wind = const_cast<Matrix&>(Variable("wind_speed").ResultGrid());
  temperature[1][2] = kNodata;
  wind[1][3] = kNodata;
  correction_->PreciCorrGrid();
  const Matrix& p = Variable("precipitation").ResultGrid();
  EXPECT_DOUBLE_EQ(p[1][1], 10 * (1.10 + 0.08)) << "snow at -5 degrees, wind 1";
  EXPECT_DOUBLE_EQ(p[1][2], 20 * (1.02 + 0.01)) << "no temperature: rain";
  EXPECT_DOUBLE_EQ(p[1][3], 10 * 1.10) << "no wind: calm";
  EXPECT_EQ(p[2][3], kNodata) << "outside the zone grid";
}

TEST_F(PrecipitationCorrection, PrecipitationOnlyAsAGridIsCorrectedOnTheGridAndReported) {
  Matrix& grid = *grids_.emplace_back(std::make_unique<Matrix>(NewGrid([](int, int) { return 10.0; })));
  RegisterGrid("precipitation", grid);
  BuildVariables({{"temperature", "5 5"}}, 1);
  EXPECT_TRUE(correction_->GridsOnly());
  EXPECT_NE(Console().find("precipitation correction: precipitation, temperature or wind speed is a grid"),
            std::string::npos);
  correction_->PreciCorrStations();
  interpolators_.front()->RunTimeStep(start_);
  correction_->PreciCorrGrid();
  EXPECT_DOUBLE_EQ(grid[1][1], 10 * 1.02);
}

TEST_F(PrecipitationCorrection, TheElevationRegressionOfPrecipitationIsRefittedToCorrectedSamples) {
  // Without temperature and wind every sample is multiplied by the rain constant 1.02.
  BuildVariables({{"precipitation", "10 20"}}, 1, 10);
  meteointerpol& precipitation = Variable("precipitation");
  correction_->SetMaxElevation(2500.0);
  precipitation.ElevationRegression(0);
  const ElevationRegressionSet before = precipitation.RegressionSet();
  ASSERT_TRUE(before.IsValid(999));
  correction_->PreciCorrStations();
  const ElevationRegressionSet& after = precipitation.RegressionSet();
  EXPECT_NEAR(after.a2 + after.b2 * 1000.0, 1.02 * (before.a2 + before.b2 * 1000.0), 1e-9);
  EXPECT_NEAR(after.b2, 1.02 * before.b2, 1e-12);
  EXPECT_EQ(StationValue(1), 10.0) << "the regression alone is corrected";
  precipitation.RunTimeStep(start_);
  EXPECT_NEAR(precipitation.ResultGrid()[1][1], 1.02 * 15.0, 1e-9) << "at 1000 m, between 10 at 500 and 20 at 1500";
}

// Temperature and wind that change with elevation, each from a regression
// file whose plane makes the value depend on the sampling point: at the
// grid centre (37.5, 25) the temperature is 5 - 0.01 z and the wind speed
// 1 + 0.002 z. Precipitation, from a regression file too, is 2 + 0.004 z up
// to h2 = 1000 m and 4 + 0.002 z above. With the threshold 0.5 the samples
// of the middle line (every 100 m from 0 to 1000 m) are rain up to 400 m
// (T = 1) and snow from 500 m (T = 0):
//     z    P    T    u    factor             K
//     0    2.0  5    1.0  1.02 + 0.010 = 1.030  2.06
//   100    2.4  4    1.2  1.032               2.4768
//   200    2.8  3    1.4  1.034               2.8952
//   300    3.2  2    1.6  1.036               3.3152
//   400    3.6  1    1.8  1.038               3.7368
//   500    4.0  0    2.0  1.10 + 0.160 = 1.260  5.04
//   600    4.4 -1    2.2  1.276               5.6144
//   700    4.8 -2    2.4  1.292               6.2016
//   800    5.2 -3    2.6  1.308               6.8016
//   900    5.6 -4    2.8  1.324               7.4144
//  1000    6.0 -5    3.0  1.340               8.04
// Least squares: b2 = (11 SzK - Sz SK) / (11 Szz - Sz^2) = 0.00627454545...,
// a2 = (SK - b2 Sz) / 11 = 1.73509090909... The upper line is sampled every
// 100 m from 1000 to 2000 m (the maximum elevation, twice h2), all snow:
// K = (4 + 0.002 z)(1.18 + 0.00016 z), fitted by a3 = 4.032, b3 = 0.00396.
// The lines then meet at h2 = (a2 - a3) / (b3 - b2) = 992.38020424...
TEST_F(PrecipitationCorrection, TemperatureAndWindAlongTheElevationDecideSnowOrRainOfEachSample) {
  const std::string header = "jr mo dy hh a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n";
  auto regressionFile = [&](const std::string& variable, const std::string& parameters) {
    dir_.Write(variable + ".reg", header + "2001 1 1 0 " + parameters + "\n2001 1 2 0 " + parameters + "\n");
  };
  regressionFile("temperature", "5 -0.01 0 5 -0.01 5000 5 -0.01 3.5 0.04 0");
  regressionFile("wind_speed", "0 0.002 0 0 0.002 5000 0 0.002 0.5 0 0.02");
  regressionFile("precipitation", "2 0 0 2 0.004 1000 4 0.002 -1000 0 0");
  std::string text = "[other]\n0\n\n" + CorrectionSection(1);
  for (const char* variable : {"temperature", "precipitation", "wind_speed"}) {
    InterpolatorSection section;
    section.variable = variable;
    section.method = 2;
    section.stationLine = "unused.dat";
    section.thirdLine = std::string(variable) + ".reg";
    text += section.Text();
  }
  dir_.Write("run.ctl", text);
  for (const char* variable : {"temperature", "precipitation", "wind_speed"})
    interpolators_.push_back(BuildVariable(variable));
  correction_ = std::make_unique<precicorrclass>(&log_, settings_, interpolators_, 1);
  correction_->SetMaxElevation(2000.0);
  for (auto& interpolator : interpolators_) interpolator->ReadNextTimeStep();

  // The samples' inputs at the grid centre, as the correction asks for them.
  std::vector<double> work(std::max<std::size_t>(Variable("temperature").ScratchSize(), 2), 0.0);
  EXPECT_NEAR(Variable("temperature").ValueAtPoint(work, 37.5, 25.0, 400.0), 1.0, 1e-12);
  EXPECT_NEAR(Variable("wind_speed").ValueAtPoint(work, 37.5, 25.0, 500.0), 2.0, 1e-12);

  correction_->PreciCorrStations();
  const ElevationRegressionSet& p = Variable("precipitation").RegressionSet();
  EXPECT_NEAR(p.b2, 0.0062745454545454545, 1e-12);
  EXPECT_NEAR(p.a2, 1.7350909090909091, 1e-9);
  EXPECT_NEAR(p.b3, 0.00396, 1e-12);
  EXPECT_NEAR(p.a3, 4.032, 1e-9);
  EXPECT_NEAR(p.h2, 992.38020424194790, 1e-6);
  EXPECT_EQ(p.h1, 0.0);
  EXPECT_EQ(p.c0, -1000.0) << "the plane stays as it was";
}

TEST_F(PrecipitationCorrection, WithoutAnyPrecipitationGridTheSetUpFails) {
  EXPECT_EQ(ErrorCodeOf([&] { BuildVariables({{"temperature", "5 5"}}, 1); }), 33);
}

}  // namespace
}  // namespace tavrin::test
