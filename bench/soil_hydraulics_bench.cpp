// Lookups of the soil hydraulic tables against the closed forms they
// replace in the cell loops: GetTheta (van Genuchten retention), GetSuction
// (its inverse) and GetKRel (Mualem conductivity), one call per item.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tables/soil_hydraulics.h"
#include "tables/soil_table_entry.h"

namespace tavrin {
namespace {

// Each timed iteration passes over all of these inputs once.
constexpr int kInputs = 4096;
constexpr int kLayer = 1;

// One layer: theta_s 0.45, theta_r 0.05, alpha 2/m, n 1.5.
const SoilTableEntry& Soil() {
  // Built on the first call and shared afterwards. Each benchmark calls Soil() before its timed
  // loop, so building the tables is not part of the measured time. The parameter lists hold two
  // equal values because the layer is read at index kLayer = 1, which leaves index 0 as filler.
  static const SoilTableEntry soil = [] {
    SoilTableEntry entry(1);
    entry.LayerCount = 1;
    entry.theta_sat = {0.45, 0.45};
    entry.theta_res = {0.05, 0.05};
    entry.alpha = {2.0, 2.0};
    entry.Par_n = {1.5, 1.5};
    // m = 1 - 1/n, here 1 - 1/1.5 = 1/3; changing n means changing m with it.
    entry.Par_m = {1.0 / 3.0, 1.0 / 3.0};
    entry.Par_tau = {0.5, 0.5};
    BuildSoilLayerTables(entry);
    return entry;
  }();
  return soil;
}

// Suctions log-uniform over 1 mm .. 150 m.
const std::vector<double>& Suctions() {
  static const std::vector<double> values = [] {
    // The fixed seed gives a lookup and its closed form the same inputs, so their times can be
    // compared.
    std::mt19937_64 random(42);
    // The exponent is uniform between ln 0.001 = -6.9 and ln 150 = 5.0, so every decade of suction
    // gets the same share of the inputs.
    std::uniform_real_distribution<double> exponent(std::log(0.001), std::log(150.0));
    std::vector<double> v(kInputs);
    for (double& h : v) h = std::exp(exponent(random));
    return v;
  }();
  return values;
}

// Water contents uniform between theta_r and theta_s.
const std::vector<double>& Contents() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    // The bounds stay 0.0001 inside theta_r and theta_s, which keeps Se between 0.00025 and
    // 0.99975. At Se = 0 the closed form of the suction would raise zero to a negative power.
    std::uniform_real_distribution<double> theta(0.0501, 0.4499);
    std::vector<double> v(kInputs);
    for (double& t : v) t = theta(random);
    return v;
  }();
  return values;
}

template <class F>
void RunOverInputs(benchmark::State& state, const std::vector<double>& inputs, F function) {
  // The results are summed and the sum is handed to DoNotOptimize, otherwise the compiler could
  // drop the calls being timed.
  for (auto _ : state) {
    double sum = 0.0;
    for (const double x : inputs) sum += function(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(inputs.size()));
}

void GetTheta_Lookup(benchmark::State& state) {
  const SoilTableEntry& soil = Soil();
  RunOverInputs(state, Suctions(), [&soil](double h) { return soil.GetTheta(kLayer, h); });
}

void GetTheta_ClosedForm(benchmark::State& state) {
  const SoilTableEntry& s = Soil();
  RunOverInputs(state, Suctions(), [&s](double h) {
    return s.theta_res[kLayer] + (s.theta_sat[kLayer] - s.theta_res[kLayer]) *
                                     VanGenuchtenSaturation(h, s.alpha[kLayer], s.Par_n[kLayer], s.Par_m[kLayer]);
  });
}

void GetSuction_Lookup(benchmark::State& state) {
  const SoilTableEntry& soil = Soil();
  RunOverInputs(state, Contents(), [&soil](double theta) { return soil.GetSuction(kLayer, theta); });
}

// h = ((Se^(-1/m) - 1)^(1/n)) / alpha
void GetSuction_ClosedForm(benchmark::State& state) {
  const SoilTableEntry& s = Soil();
  RunOverInputs(state, Contents(), [&s](double theta) {
    const double se = (theta - s.theta_res[kLayer]) / (s.theta_sat[kLayer] - s.theta_res[kLayer]);
    // For theta 0.25, Se is 0.2 / 0.4 = 0.5; 0.5^-3 = 8, less 1 is 7, 7^(2/3) = 3.66, and divided
    // by alpha 2 the suction is 1.83 m.
    return std::pow(std::pow(se, -1.0 / s.Par_m[kLayer]) - 1.0, 1.0 / s.Par_n[kLayer]) / s.alpha[kLayer];
  });
}

void GetKRel_Lookup(benchmark::State& state) {
  const SoilTableEntry& soil = Soil();
  RunOverInputs(state, Contents(), [&soil](double theta) { return soil.GetKRel(kLayer, theta, 1.0); });
}

void GetKRel_ClosedForm(benchmark::State& state) {
  const SoilTableEntry& s = Soil();
  RunOverInputs(state, Contents(), [&s](double theta) {
    const double se = (theta - s.theta_res[kLayer]) / (s.theta_sat[kLayer] - s.theta_res[kLayer]);
    return MualemRelativeConductivity(se, s.Par_tau[kLayer], s.Par_m[kLayer]);
  });
}

BENCHMARK(GetTheta_Lookup);
BENCHMARK(GetTheta_ClosedForm);
BENCHMARK(GetSuction_Lookup);
BENCHMARK(GetSuction_ClosedForm);
BENCHMARK(GetKRel_Lookup);
BENCHMARK(GetKRel_ClosedForm);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
