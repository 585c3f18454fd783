// The heat step of 1000 x 1000 soil columns of 20 layers, properties
// included, with the explicit scheme, the implicit one and the implicit one
// with heat carried by the water; the 100 implicit heat steps of one water
// step on columns of the example basin's soil, freezing from the top or
// frozen through (the cost of a winter day of the example); and the substance
// transport of one inner step on the same columns as the first. Rows run on 1 and 8 threads; the counters give
// nanoseconds per layer (per layer and substance for the transport).
//
//     cmake --preset release && cmake --build --preset release
//     build/release/bench/soil_heat_bench
//
// It first compares the temperatures and substance columns of 1 and 8
// threads and exits with status 1 when they differ.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <vector>

#include "framework/parallel_rows.h"
#include "soil/heat/soil_heat_properties.h"
#include "soil/heat/soil_heat_step.h"
#include "soil/substances/soil_substance_transport.h"
#include "tables/soil_table_entry.h"

namespace tavrin {
namespace {

constexpr int kSide = 1000;
constexpr int kLayers = 20;
constexpr int kLevels = kLayers + 1;
constexpr double kLayersPerNanosecond = 1e-9;  // scales a per-layer rate to ns per layer

struct HeatBasin {
  SoilTableEntry soil{1};
  heat::ConductivityFactors factors;
  std::vector<double> dz;
  std::vector<double> temperature;  // kSide * kSide columns of kLevels
  std::vector<double> theta;
  std::vector<double> flux;       // per row: q[0..n]
  std::vector<double> macropore;  // per row: w[0..n]

  HeatBasin() : dz(kLevels, 0.1), temperature(std::size_t{kSide} * kSide * kLevels), theta(temperature.size()) {
    soil.LayerCount = kLayers;
    soil.thickness = dz;
    soil.theta_sat.assign(kLevels, 0.42);
    soil.theta_res.assign(kLevels, 0.05);
    soil.alpha.assign(kLevels, 3.0);
    soil.Par_n.assign(kLevels, 1.6);
    soil.Par_m.assign(kLevels, 1.0 - 1.0 / 1.6);
    soil.DryHeatCapacity.assign(kLevels, -1.0);
    soil.DryDensity.assign(kLevels, -1.0);
    soil.DryThermalConduct.assign(kLevels, -1.0);
    const heat::HeatSettings settings;
    heat::ApplyThermalDefaults(soil, settings);
    factors = heat::MakeConductivityFactors(soil, settings);
    flux.assign(std::size_t{kSide} * kLevels, 0.0);
    macropore.assign(flux.size(), 0.0);
    Reset();
  }

  // Columns from -6 to +8 deg C across the rows, half of them freezing.
  void Reset() {
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        double* t = Temperature(r, c);
        double* w = Theta(r, c);
        for (int j = 1; j <= kLayers; ++j) {
          t[j] = -6.0 + 14.0 * (r + j) / (kSide + kLayers);
          w[j] = 0.2 + 0.2 * ((c + j) % 7) / 7.0;
        }
      }
      double* q = &flux[std::size_t(r) * kLevels];
      for (int j = 0; j <= kLayers; ++j) q[j] = -1e-7 * (1 + (r + j) % 3);
      macropore[std::size_t(r) * kLevels + 2] = 1e-8;
    }
  }
  double* Temperature(int r, int c) { return &temperature[(std::size_t(r) * kSide + c) * kLevels]; }
  double* Theta(int r, int c) { return &theta[(std::size_t(r) * kSide + c) * kLevels]; }
};

HeatBasin& Basin() {
  static HeatBasin basin;
  return basin;
}

void HeatStepOfAllColumns(HeatBasin& basin, int method) {
  heat::HeatSettings settings;
  settings.method = method;
  const int threads = omp_get_max_threads();
  std::vector<heat::HeatWorkArrays> work(static_cast<std::size_t>(threads), heat::HeatWorkArrays(kLayers));
  ForEachRowInParallel(0, kSide - 1, [&](int r) {
    heat::HeatWorkArrays& mine = work[static_cast<std::size_t>(omp_get_thread_num())];
    heat::HeatBoundary boundary;
    boundary.airTemperature = -10.0 + 20.0 * r / kSide;
    boundary.lowerTemperature = 4.0;
    const heat::InnerStepWater water{std::span<const double>(&basin.flux[std::size_t(r) * kLevels], kLevels),
                                     std::span<const double>(&basin.macropore[std::size_t(r) * kLevels], kLevels)};
    for (int c = 0; c < kSide; ++c) {
      const heat::HeatColumn column{basin.soil, basin.factors, basin.dz,
                                    std::span<const double>(basin.Theta(r, c), kLevels)};
      heat::RunHeatSteps(column, settings, boundary, water, 1, 900.0,
                         std::span<double>(basin.Temperature(r, c), kLevels), mine, nullptr);
    }
  });
}

void HeatStep(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  omp_set_num_threads(static_cast<int>(state.range(1)));
  HeatBasin& basin = Basin();
  basin.Reset();
  for (auto _ : state) HeatStepOfAllColumns(basin, method);
  state.counters["ns_per_layer"] = benchmark::Counter(double(kSide) * kSide * kLayers * kLayersPerNanosecond,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(HeatStep)
    ->ArgNames({"method", "threads"})
    ->ArgsProduct({{1, 11, 12}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The heat steps of one water step as a day of the example basin makes them:
// 100 steps of 864 s on columns of its first soil (horizons of 3, 4 and 5
// layers of 0.05, 0.1 and 0.2 m), the water contents fixed; 100 x 100
// columns. Freezing from the top (the deeper layers thawed, keeping their
// properties) under air of -12 to +6 deg C, or frozen through under air of
// -20 to -2 deg C, where every layer changes its properties in every step.
constexpr int kDaySide = 100;
constexpr int kDayLayers = 12;
constexpr int kDayLevels = kDayLayers + 1;
constexpr int kHeatStepsOfDay = 100;

struct FreezingDay {
  SoilTableEntry soil{1};
  heat::ConductivityFactors factors;
  std::vector<double> temperature;  // kDaySide * kDaySide columns of kDayLevels
  std::vector<double> theta;
  std::vector<double> noWater = std::vector<double>(kDayLevels, 0.0);

  FreezingDay() : temperature(std::size_t{kDaySide} * kDaySide * kDayLevels), theta(temperature.size()) {
    soil.LayerCount = kDayLayers;
    auto byHorizon = [](double top, double middle, double bottom) {
      std::vector<double> v(kDayLevels, top);
      for (int j = 4; j <= kDayLayers; ++j) v[j] = j <= 7 ? middle : bottom;
      return v;
    };
    soil.thickness = byHorizon(0.05, 0.1, 0.2);
    soil.theta_sat = byHorizon(0.45, 0.43, 0.4);
    soil.theta_res = byHorizon(0.08, 0.078, 0.07);
    soil.alpha = byHorizon(3.2, 3.6, 3.0);
    soil.Par_n = byHorizon(1.5, 1.56, 1.45);
    soil.Par_m.resize(kDayLevels);
    for (int j = 0; j <= kDayLayers; ++j) soil.Par_m[j] = 1.0 - 1.0 / soil.Par_n[j];
    soil.DryHeatCapacity.assign(kDayLevels, -1.0);
    soil.DryDensity.assign(kDayLevels, -1.0);
    soil.DryThermalConduct.assign(kDayLevels, -1.0);
    heat::HeatSettings settings;
    settings.method = 11;
    heat::ApplyThermalDefaults(soil, settings);
    factors = heat::MakeConductivityFactors(soil, settings);
    Reset(false);
  }

  void Reset(bool frozen) {
    for (int r = 0; r < kDaySide; ++r) {
      for (int c = 0; c < kDaySide; ++c) {
        double* t = Temperature(r, c);
        double* w = Theta(r, c);
        for (int j = 1; j <= kDayLayers; ++j) {
          t[j] = frozen ? -8.0 + 0.4 * j - 0.1 * (c % 5) : -3.0 + 0.9 * j + 0.1 * (c % 5);
          const double share = 0.3 + 0.6 * ((c + j) % 7) / 7.0;  // of the pore space above theta_r
          w[j] = c % 8 == 0 ? soil.theta_sat[j] : soil.theta_res[j] + share * (soil.theta_sat[j] - soil.theta_res[j]);
        }
      }
    }
  }
  double* Temperature(int r, int c) { return &temperature[(std::size_t(r) * kDaySide + c) * kDayLevels]; }
  double* Theta(int r, int c) { return &theta[(std::size_t(r) * kDaySide + c) * kDayLevels]; }
};

FreezingDay& Day() {
  static FreezingDay day;
  return day;
}

void HeatStepsOfTheDay(FreezingDay& day, bool frozen) {
  heat::HeatSettings settings;
  settings.method = 11;
  const int threads = omp_get_max_threads();
  std::vector<heat::HeatWorkArrays> work(static_cast<std::size_t>(threads), heat::HeatWorkArrays(kDayLayers));
  ForEachRowInParallel(0, kDaySide - 1, [&](int r) {
    heat::HeatWorkArrays& mine = work[static_cast<std::size_t>(omp_get_thread_num())];
    const heat::InnerStepWater water{day.noWater, day.noWater};
    for (int c = 0; c < kDaySide; ++c) {
      heat::HeatBoundary boundary;
      boundary.airTemperature = frozen ? -20.0 + 18.0 * c / (kDaySide - 1) : -12.0 + 18.0 * c / (kDaySide - 1);
      boundary.lowerTemperature = frozen ? -1.0 : 8.0;
      const heat::HeatColumn column{day.soil, day.factors, day.soil.thickness,
                                    std::span<const double>(day.Theta(r, c), kDayLevels)};
      heat::RunHeatSteps(column, settings, boundary, water, kHeatStepsOfDay, 864.0,
                         std::span<double>(day.Temperature(r, c), kDayLevels), mine, nullptr);
    }
  });
}

void HeatStepsOfAWaterStep(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  const bool frozen = state.range(1) != 0;
  FreezingDay& day = Day();
  for (auto _ : state) {
    state.PauseTiming();
    day.Reset(frozen);
    state.ResumeTiming();
    HeatStepsOfTheDay(day, frozen);
  }
  const double layerSteps = double(kDaySide) * kDaySide * kDayLayers * kHeatStepsOfDay;
  state.counters["ns_per_layer_step"] =
      benchmark::Counter(layerSteps * kLayersPerNanosecond,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(HeatStepsOfAWaterStep)
    ->ArgNames({"threads", "frozen"})
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The water of one inner step, one profile per row; substance columns per cell.
struct SubstanceBasin {
  std::vector<double> columns = std::vector<double>(std::size_t{kSide} * kSide * kLevels, 1.0);
  std::vector<std::vector<double>> rowWater;  // per row: q, theta_o, theta_n, theta_s, dz, L, EX, IN, Bin, Bout

  SubstanceBasin() : rowWater(std::size_t{kSide}) {
    for (int r = 0; r < kSide; ++r) {
      std::vector<double>& w = rowWater[std::size_t(r)];
      w.assign(std::size_t{10} * kLevels, 0.0);
      for (int j = 0; j <= kLayers; ++j) {
        w[j] = -2e-7 * (1.0 + 0.1 * ((r + j) % 5));  // q
        w[kLevels + j] = w[2 * kLevels + j] = 0.3;  // theta_o, theta_n
        w[3 * kLevels + j] = 0.42;                  // theta_s
        w[4 * kLevels + j] = 0.1;                   // dz
        if (j >= 1 && j < 18) w[5 * kLevels + j] = 1e-8;  // L
      }
    }
  }

  substance::SoilWaterOfStep Water(int r) const {
    const std::vector<double>& w = rowWater[std::size_t(r)];
    auto part = [&](int i) { return std::span<const double>(&w[std::size_t(i) * kLevels], kLevels); };
    substance::SoilWaterOfStep water;
    water.layers = kLayers;
    water.groundwaterLayer = 18;
    water.dt = 600.0;
    water.flux = part(0);
    water.thetaOld = part(1);
    water.thetaNew = part(2);
    water.thetaSat = part(3);
    water.dz = part(4);
    water.lateral = part(5);
    water.exfiltration = part(6);
    water.infiltration = part(7);
    water.fromBelow = part(8);
    water.baseflow = part(9);
    water.directRunoff = 1e-7;
    water.interflow = 17e-8;
    return water;
  }
};

SubstanceBasin& Substances() {
  static SubstanceBasin basin;
  return basin;
}

void TransportOfAllColumns(SubstanceBasin& basin, substance::SubstanceForm form) {
  const substance::SubstanceSpecies species{form, 50.0, 0.999};
  const int threads = omp_get_max_threads();
  std::vector<std::vector<double>> scratch(static_cast<std::size_t>(threads), std::vector<double>(4 * kLevels));
  ForEachRowInParallel(0, kSide - 1, [&](int r) {
    std::vector<double>& mine = scratch[static_cast<std::size_t>(omp_get_thread_num())];
    auto part = [&](int i) { return std::span<double>(&mine[std::size_t(i) * kLevels], kLevels); };
    substance::OutflowScratch outflows{part(0), part(1), part(2), 0};
    const substance::SoilWaterOfStep water = basin.Water(r);
    substance::PrepareOutflows(water, outflows);
    for (int c = 0; c < kSide; ++c) {
      double groundwater = 0.0;
      std::span<double> s(&basin.columns[(std::size_t(r) * kSide + c) * kLevels], kLevels);
      substance::TransportSubstance(water, species, outflows, {}, 0.0, groundwater, s, part(3));
    }
  });
}

void SubstanceTransport(benchmark::State& state) {
  const auto form = state.range(0) == 0 ? substance::SubstanceForm::kConcentration : substance::SubstanceForm::kAmount;
  omp_set_num_threads(static_cast<int>(state.range(1)));
  SubstanceBasin& basin = Substances();
  for (auto _ : state) TransportOfAllColumns(basin, form);
  state.counters["ns_per_layer"] = benchmark::Counter(double(kSide) * kSide * kLayers * kLayersPerNanosecond,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(SubstanceTransport)
    ->ArgNames({"amount", "threads"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Three steps of every kind on 1 and on 8 threads must give the same columns.
bool SameOnOneAndEightThreads() {
  std::vector<double> results[2][4];
  for (int run = 0; run < 2; ++run) {
    omp_set_num_threads(run == 0 ? 1 : 8);
    HeatBasin& basin = Basin();
    basin.Reset();
    for (int method : {1, 11, 12}) HeatStepOfAllColumns(basin, method);
    results[run][0] = basin.temperature;
    SubstanceBasin& substances = Substances();
    std::fill(substances.columns.begin(), substances.columns.end(), 1.0);
    TransportOfAllColumns(substances, substance::SubstanceForm::kAmount);
    TransportOfAllColumns(substances, substance::SubstanceForm::kConcentration);
    results[run][1] = substances.columns;
    FreezingDay& day = Day();
    for (const bool frozen : {false, true}) {
      day.Reset(frozen);
      HeatStepsOfTheDay(day, frozen);
      results[run][frozen ? 3 : 2] = day.temperature;
    }
  }
  for (int kind = 0; kind < 4; ++kind) {
    if (results[0][kind] != results[1][kind]) return false;
  }
  return true;
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  if (!tavrin::SameOnOneAndEightThreads()) {
    std::fprintf(stderr, "soil_heat_bench: 1 and 8 threads give different columns\n");
    return 1;
  }
  std::fprintf(stderr, "soil_heat_bench: 1 and 8 threads give the same columns\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
