// The groundwater solver against solutions that do not come from its code:
// finite differences as in McDonald and Harbaugh (1988), SOR after Young
// (1971), checked on layer 2 of a two-layer model whose layer 1 takes its
// head from the soil every sub-step (leakage coefficient 0 unless the case
// is about leakage).

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "soil/groundwater/groundwater_fixture.h"

namespace tavrin::test {
namespace {

enum class ProbeKind { kHead, kDrawdown, kFluxPerWidth };

// A value of layer 2 after a number of sub-steps.
struct Probe {
  int afterSubSteps;
  int row;
  int column;
  ProbeKind kind;
  double expected;
  double tolerance;
};

struct SolverCase {
  const char* name;
  const char* reference;
  int rows, columns;
  double cellsize;             // [m]
  double minutes;              // model step
  int subSteps;
  double sor;                  // relaxation factor (<= 0 adaptive)
  double maxerror;             // [m]
  double elevation, distance;  // E and D at set-up [m]
  double distanceAfterSetUp;   // D from the first sub-step on [m]
  AquiferLayer top;            // layer 1
  AquiferLayer aquifer;        // layer 2
  // Fixed heads and fluxes of layer 2 (rows, columns given).
  std::function<void(Matrix& fixedHead, Matrix& fixedFlux, int rows, int columns)> boundaries;
  std::vector<Probe> probes;
  double topFixedHead = -9999.0;  // of every cell of layer 1 (-9999: none)
};

void PrintTo(const SolverCase& c, std::ostream* os) { *os << c.name; }

// Confined strip of 21 cells of 10 m between 10 m and 0 m (x = 0, 200 m).
// The sweeps stop on the change of a sweep (a fifth of it in confined
// cells), so the heads lie within a multiple of the bound of the line.
SolverCase Strip() {
  SolverCase c{"confined strip", "Darcy: h linear between two fixed heads", 1, 21, 10.0, 1440.0, 24, 1.5, 1e-9,
               0.0, 0.0, 0.0, {}, {10.0, 1e-4, 1e-4, 0.0}, {}, {}};
  c.boundaries = [](Matrix& h, Matrix&, int, int columns) {
    h[1][1] = 10.0;
    h[1][columns] = 0.0;
  };
  for (int col = 2; col < 21; col += 3) {
    c.probes.push_back({24, 1, col, ProbeKind::kHead, 10.0 * (1.0 - (col - 1) * 10.0 / 200.0), 1e-7});
  }
  return c;
}

// Semi-infinite confined strip whose end head rises by 1 m at t = 0:
// h = erfc(x / (2 sqrt(D t))), D = T / S = 1e-3 / 1e-4 = 10 m2/s; dt = 12 s.
SolverCase Erfc() {
  SolverCase c{"erfc", "Carslaw and Jaeger (1959): step change at the end of a semi-infinite strip", 1, 301, 10.0,
               14.4, 72, 1.5, 1e-9, 0.0, 0.0, 0.0, {}, {10.0, 1e-4, 1e-4, 0.0}, {}, {}};
  c.boundaries = [](Matrix& h, Matrix&, int, int) { h[1][1] = 1.0; };
  c.probes = {{72, 1, 11, ProbeKind::kHead, 0.447, 0.01}, {360, 1, 11, ProbeKind::kHead, 0.734, 0.01}};
  return c;
}

// A well pumping Q = 1e-3 m3/s from the middle cell of a confined aquifer
// (T = 1e-3 m2/s, S = 1e-4), 161 x 161 cells of 20 m; s = Q / (4 pi T) W(u)
// at five and ten cells from the well, 1.6 km inside the closed edges.
SolverCase Theis() {
  SolverCase c{"Theis", "Theis (1935): drawdown of a well in a confined aquifer", 161, 161, 20.0, 720.0, 48, 1.8, 1e-7,
               0.0, 0.0, 0.0, {}, {10.0, 1e-4, 1e-4, 0.0}, {}, {}};
  c.boundaries = [](Matrix&, Matrix& q, int, int) { q[81][81] = -1e-3 / (20.0 * 20.0); };
  c.probes = {{48, 81, 86, ProbeKind::kDrawdown, 0.3645, 0.02 * 0.3645},
              {96, 81, 86, ProbeKind::kDrawdown, 0.4194, 0.02 * 0.4194},
              {96, 86, 81, ProbeKind::kDrawdown, 0.4194, 0.02 * 0.4194},
              {96, 81, 91, ProbeKind::kDrawdown, 0.3098, 0.02 * 0.3098}};
  return c;
}

// Unconfined flow on a flat base between 10 m and 5 m, 1000 m apart
// (41 cells of 25 m), K = 1e-4 m/s: h = sqrt(100 - 75 x / 1000) and
// q = K (h1^2 - h2^2) / (2 L) = 3.75e-6 m2/s per metre of width. The top of
// layer 2 lies at 98 m, its base at 0.
SolverCase Dupuit() {
  SolverCase c{"Dupuit", "Dupuit-Forchheimer: steady unconfined flow on a flat base", 1, 41, 25.0, 1e8, 20, 1.9, 1e-10,
               100.0, -1.0, -1.0, {}, {98.0, 1e-4, 1e-4, 0.0}, {}, {}};
  c.top.storage = 0.1;
  c.boundaries = [](Matrix& h, Matrix&, int, int columns) {
    h[1][1] = 10.0;
    h[1][columns] = 5.0;
  };
  c.probes = {{20, 1, 11, ProbeKind::kHead, 9.014, 0.01},
              {20, 1, 21, ProbeKind::kHead, 7.906, 0.01},
              {20, 1, 31, ProbeKind::kHead, 6.614, 0.01},
              {20, 1, 21, ProbeKind::kFluxPerWidth, 3.75e-6, 0.01 * 3.75e-6}};
  return c;
}

// One cell: layer 1 held at -1.5 m, layer 2 confined (top at -2 m) and
// 0.5 m above it, kappa = 1e-5 1/s, S2 = 1e-3, dt = 60 s. The leakage of a
// sub-step comes from the heads of the one before (the first sees both
// layers at their common start head and exchanges nothing), so the
// difference shrinks by (1 - kappa dt / S2) = 0.4 per sub-step after it.
SolverCase LeakageDecay() {
  SolverCase c{"leakage", "explicit exchange kappa (h2 - h1) between two layers", 1, 1, 10.0, 1.0, 1, 1.0, 1e-12,
               0.0, -1.0, -1.5, {1.0, 1e-4, 0.1, 1e-5}, {10.0, 0.0, 1e-3, 0.0}, {}, {}};
  c.topFixedHead = -1.5;
  for (int k : {1, 2, 5}) c.probes.push_back({k, 1, 1, ProbeKind::kHead, -1.5 + 0.5 * std::pow(0.4, k - 1), 1e-12});
  return c;
}

// As above with layer 1 held at -4 m: the difference of 3 m drives as
// 1 m, so layer 2 falls by kappa 1 dt / S2 = 0.06 m per sub-step.
SolverCase LeakageHeadLimit() {
  SolverCase c{"leakage limited to 1 m", "leakage limited to +-1 m of head difference", 1, 1, 10.0, 1.0, 1, 1.0,
               1e-12, 0.0, -1.0, -4.0, {1.0, 1e-4, 0.1, 1e-6}, {10.0, 0.0, 1e-3, 0.0}, {}, {}};
  c.topFixedHead = -4.0;
  for (int k : {1, 4, 10}) c.probes.push_back({k, 1, 1, ProbeKind::kHead, -1.0 - 0.06 * (k - 1), 1e-9});
  return c;
}

// Layer 2 below its top (-2 m) at -2.5 m, layer 1 held at -1.5 m: the water
// of layer 1 above the top of layer 2 drains into it, kappa (u2 - h1) =
// -0.5 kappa, whatever the head of layer 2; unconfined, it fills with the
// storage coefficient of layer 1: 0.5 kappa dt / S1 = 3e-4 m per sub-step.
SolverCase LeakageLowerTop() {
  SolverCase c{"leakage into a layer that is not full", "leakage limited by the top of the lower layer", 1, 1, 10.0,
               1.0, 1, 1.0, 1e-12, 0.0, -2.5, -1.5, {1.0, 1e-4, 0.1, 1e-6}, {10.0, 0.0, 1e-3, 0.0}, {}, {}};
  c.topFixedHead = -1.5;
  for (int k : {1, 10, 100}) c.probes.push_back({k, 1, 1, ProbeKind::kHead, -2.5 + 3e-4 * (k - 1), 1e-9});
  return c;
}

class GroundwaterSolverTest : public GroundwaterFixture, public ::testing::WithParamInterface<SolverCase> {};

TEST_P(GroundwaterSolverTest, MatchesTheIndependentSolution) {
  const SolverCase& c = GetParam();
  SCOPED_TRACE(std::string(c.name) + ": " + c.reference);
  SetUpBasin(c.rows, c.columns, c.cellsize);
  RegisterSoilGrids(c.elevation, c.distance);
  RegisterLayers({c.top, c.aquifer});
  if (c.boundaries) c.boundaries(*Named("gw_boundary_fix_h_2"), *Named("gw_boundary_fix_q_2"), c.rows, c.columns);
  Matrix& topFixed = *Named("gw_boundary_fix_h_1");
  for (int i = 1; i <= c.rows; ++i)
    for (int j = 1; j <= c.columns; ++j) topFixed[i][j] = c.topFixedHead;
  GroundwaterSection section;
  section.layers = 2;
  section.minutes = c.minutes;
  section.sor = c.sor;
  section.maxerror = c.maxerror;
  section.maxiter = 100000;
  WriteSection(section);
  auto model = Build(c.subSteps);
  ASSERT_NE(model->IsActive(), 0);
  for (int i = 1; i <= c.rows; ++i)
    for (int j = 1; j <= c.columns; ++j) (*distance_)[i][j] = c.distanceAfterSetUp;
  const GroundwaterLayer& layer = model->Layer(2);
  const double start = c.elevation + c.distance;
  int done = 0;
  for (const Probe& p : c.probes) {
    RunSubSteps(*model, p.afterSubSteps - done);
    done = p.afterSubSteps;
    const double h = layer.head[p.row][p.column];
    double value = h;
    if (p.kind == ProbeKind::kDrawdown) value = start - h;
    if (p.kind == ProbeKind::kFluxPerWidth) {
      value = layer.transmissivityX[p.row][p.column] * (h - layer.head[p.row][p.column + 1]) / c.cellsize;
    }
    EXPECT_NEAR(value, p.expected, p.tolerance)
        << "after " << p.afterSubSteps << " sub-steps at (" << p.row << ", " << p.column << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(AnalyticCases, GroundwaterSolverTest,
                         ::testing::Values(Strip(), Erfc(), Theis(), Dupuit(), LeakageDecay(), LeakageHeadLimit(),
                                           LeakageLowerTop()),
                         [](const ::testing::TestParamInfo<SolverCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace tavrin::test
