/*
 * Checks the elevation ordering of grid cells and the snow slides that visit cells in that order.
 * The order grids hold, at successive row-major positions of the domain, the row and column of the
 * next higher cell, so they must be built before a slide pass runs. SlideSnow is checked on a
 * small slope through mass balance and border rules. SlidePlan is checked against
 * SlidesCellByCell, a sequential reference written out here, by exact comparison of the grids
 * after three steps. The slides change the packs in place, so runs to be compared start from
 * separate copies.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "framework/memory_handling.h"
#include "surface/elevation_order.h"
#include "surface/snow_slides.h"

namespace tavrin::snow {
namespace {

constexpr double kNodata = -9999.0;

class GridPassTest : public ::testing::Test {
 protected:
  Matrix Filled(int rows, int columns, double value) {
    Matrix m = memory_.matrix(1, rows, 1, columns);
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= columns; ++j) m[i][j] = value;
    return m;
  }
  // Defined after SlidesCellByCell, which it calls; it is a member because it allocates through
  // Filled.
  void ExpectThePlanGivesTheGridsOfTheCellByCellPass(double steepShare);
  memory_handling memory_;
};

// Elevations (row-major) with ties and a nodata elevation; cell (2, 3) is outside.
//   row 1: 5 3 3
//   row 2: 1 nodata (outside)
TEST_F(GridPassTest, ElevationOrderIsStableAndPutsNodataFirst) {
  Matrix zones = Filled(2, 3, 1.0);
  zones[2][3] = kNodata;
  Matrix elevation = Filled(2, 3, 0.0);
  elevation[1][1] = 5.0;
  elevation[1][2] = 3.0;
  elevation[1][3] = 3.0;
  elevation[2][1] = 1.0;
  elevation[2][2] = kNodata;
  // This elevation would sort between nodata and 1, so its absence from the expected list shows
  // that the zone grid, not the elevation, decides which cells take part.
  elevation[2][3] = 0.0;
  const std::vector<RowSpan> spans = {RowSpan{}, RowSpan{1, 3}, RowSpan{1, 3}};
  Matrix orderRow = Filled(2, 3, 0.0);
  Matrix orderColumn = Filled(2, 3, 0.0);
  BuildElevationOrder(ElevationOrderInput{&zones, &elevation, &spans, 2, 3, kNodata}, orderRow, orderColumn);
  // Ascending: (2,2) nodata, (2,1) 1, (1,2) 3, (1,3) 3, (1,1) 5.
  const std::vector<std::pair<int, int>> expected = {{2, 2}, {2, 1}, {1, 2}, {1, 3}, {1, 1}};
  // These are positions in the order, not the cells being sorted. Position (1,1) names the lowest
  // cell, (2,2), whose -9999 is smaller than any real elevation here; the tied cells (1,2) and
  // (1,3) keep their row-major sequence.
  const std::vector<std::pair<int, int>> positions = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}};
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const auto [i, j] = positions[k];
    EXPECT_EQ(orderRow[i][j], expected[k].first) << k;
    EXPECT_EQ(orderColumn[i][j], expected[k].second) << k;
  }
  EXPECT_EQ(orderRow[2][3], kNodata);
  EXPECT_EQ(orderColumn[2][3], kNodata);
}

// A 4 x 4 slope with two zones (column 4 is zone 2), a cell outside, a
// gentle cell, a cell whose capacity is negative and a glacierized part.
class SlideTest : public GridPassTest {
 protected:
  static constexpr int kRows = 4;
  static constexpr int kColumns = 4;

  SlideTest()
      : zones_(Filled(kRows, kColumns, 1.0)),
        slope_(Filled(kRows, kColumns, 40.0)),
        maxDeposition_(Filled(kRows, kColumns, 3.0)),
        total_(Filled(kRows, kColumns, 0.0)),
        solid_(Filled(kRows, kColumns, 0.0)),
        liquid_(Filled(kRows, kColumns, 0.0)),
        glacierTotal_(Filled(kRows, kColumns, 0.0)),
        glacierSolid_(Filled(kRows, kColumns, 0.0)),
        glacierLiquid_(Filled(kRows, kColumns, 0.0)),
        share_(Filled(kRows, kColumns, 0.0)),
        input_(Filled(kRows, kColumns, 0.0)),
        mobile_(Filled(kRows, kColumns, 0.0)),
        deposition_(Filled(kRows, kColumns, 0.0)),
        orderRow_(Filled(kRows, kColumns, 0.0)),
        orderColumn_(Filled(kRows, kColumns, 0.0)),
        elevation_(Filled(kRows, kColumns, 0.0)) {
    // The four fractions are 0.25, 0.5, 0.75 and 1, which add up to 2.5, so mass is conserved only
    // if the pass divides by the sum over the neighbours that can receive.
    for (int k = 0; k < 4; ++k) fractions_.push_back(Filled(kRows, kColumns, 0.25 * (k + 1)));
    for (int i = 1; i <= kRows; ++i) {
      zones_[i][4] = 2.0;
      for (int j = 1; j <= kColumns; ++j) {
        // From 560 at (4,4) to 890 at (1,1) without ties, so the visit starts in the last row and
        // works back to the first.
        elevation_[i][j] = 1000.0 - 100.0 * i - 10.0 * j;  // lowest at the south-east
        total_[i][j] = 10.0 + i + j;
        liquid_[i][j] = 1.0;
        solid_[i][j] = total_[i][j] - 1.0;
      }
    }
    zones_[4][1] = kNodata;
    slope_[2][2] = 29.0;          // too gentle: mobilises nothing
    slope_[3][2] = 30.0;          // exactly the limit: mobilises
    maxDeposition_[3][3] = -2.0;  // steeper than the deposition slope
    share_[1][2] = 1.0;           // fully glacierized
    share_[2][3] = 0.4;
    for (const auto& [i, j] : {std::pair{1, 2}, std::pair{2, 3}}) {
      glacierTotal_[i][j] = 20.0;
      glacierLiquid_[i][j] = 2.0;
      glacierSolid_[i][j] = 18.0;
    }
    // The order depends on the elevations and on which cells lie in the domain. Tests may renumber
    // zones afterwards, but taking cells out of the domain or changing elevations would need a new
    // order.
    BuildElevationOrder(ElevationOrderInput{&zones_, &elevation_, &spans_, kRows, kColumns, kNodata}, orderRow_,
                        orderColumn_);
  }

  // Holds addresses of the fixture's members, so a test can edit or reassign a matrix before the
  // call and read the results from it afterwards.
  SlideGrids Grids() {
    SlideGrids g;
    g.zoneGrid = &zones_;
    g.slopeAngle = &slope_;
    for (std::size_t k = 0; k < 4; ++k) g.fractions[k] = &fractions_[k];
    g.maxDeposition = &maxDeposition_;
    g.orderRow = &orderRow_;
    g.orderColumn = &orderColumn_;
    g.glacierShare = &share_;
    g.freePart = SnowPackGrids{&total_, &solid_, &liquid_};
    g.glacierPart = SnowPackGrids{&glacierTotal_, &glacierSolid_, &glacierLiquid_};
    g.inputMass = &input_;
    g.mobileMass = &mobile_;
    g.deposition = &deposition_;
    g.rowSpans = &spans_;
    g.rows = kRows;
    g.columns = kColumns;
    g.nodata = kNodata;
    return g;
  }

  // The mass a slide pass must preserve: each part's pack counts by its share of the cell. Cell
  // (2,3) starts with 0.6 * 15 + 0.4 * 20 = 17.
  double WeightedMass() const {
    double sum = 0.0;
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kColumns; ++j) {
        if (zones_[i][j] == kNodata) continue;
        sum += (1.0 - share_[i][j]) * total_[i][j] + share_[i][j] * glacierTotal_[i][j];
      }
    }
    return sum;
  }

  std::vector<RowSpan> spans_ = std::vector<RowSpan>(kRows + 1, RowSpan{1, kColumns});
  Matrix zones_, slope_, maxDeposition_, total_, solid_, liquid_, glacierTotal_, glacierSolid_, glacierLiquid_,
      share_, input_, mobile_, deposition_, orderRow_, orderColumn_, elevation_;
  std::vector<Matrix> fractions_;
};

TEST_F(SlideTest, PassConservesTheWeightedMassAndKeepsTheZoneAndBorderRules) {
  // With column 4 sending nothing, any deposition or mobile mass found there could only have
  // crossed the zone border from column 3.
  for (int i = 1; i <= kRows; ++i) slope_[i][4] = 0.0;  // zone 2 sends nothing of its own
  const double before = WeightedMass();
  const double freeBefore11 = total_[1][1];
  const double freeBefore22 = total_[2][2];
  SlideSnow(Grids(), SlideParameters{30.0, 0.1});
  EXPECT_NEAR(WeightedMass(), before, 1e-12 * before);

  // Per cell: the free part's change is deposition + mobile - input (glacier-free cells).
  EXPECT_NEAR(input_[1][1], 0.1 * freeBefore11, 1e-12);
  EXPECT_EQ(input_[2][2], 0.0);  // 29 deg < 30 deg
  EXPECT_GT(input_[3][2], 0.0);  // exactly the limit slides
  EXPECT_NEAR(total_[2][2], freeBefore22 + deposition_[2][2] + mobile_[2][2], 1e-12);
  // Fully glacierized: only the glacierized part mobilises.
  EXPECT_NEAR(input_[1][2], 0.1 * 20.0, 1e-12);
  // A negative capacity keeps nothing: all that reaches it stays mobile.
  EXPECT_EQ(deposition_[3][3], 0.0);
  // Cells (3,2) and (2,3) come later in the order than (3,3), so what they send is not passed on
  // again and is still mobile at the end of the pass.
  EXPECT_GT(mobile_[3][3], 0.0);
  // Outside the domain nothing is written but nodata.
  EXPECT_EQ(input_[4][1], kNodata);
  EXPECT_EQ(deposition_[4][1], kNodata);
  // Column 4 is another zone, whose cells mobilise nothing: column 3 never sends there.
  for (int i = 1; i <= kRows; ++i) {
    EXPECT_EQ(deposition_[i][4], 0.0) << i;
    EXPECT_EQ(mobile_[i][4], 0.0) << i;
  }
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kColumns; ++j) {
      if (zones_[i][j] == kNodata) continue;
      EXPECT_GE(total_[i][j], 0.0);
      EXPECT_NEAR(solid_[i][j] + liquid_[i][j], total_[i][j], 1e-12);
    }
  }
}

TEST_F(SlideTest, CellWithoutNeighboursOfItsZoneKeepsItsPack) {
  // Cell (2, 4) in zone 2 with neighbours (1, 4) and (3, 4) moved to zone 3 and 4.
  zones_[1][4] = 3.0;
  zones_[3][4] = 4.0;
  share_ = Filled(kRows, kColumns, 0.0);
  const double before = total_[2][4];
  const double liquidBefore = liquid_[2][4];
  // The pack of 16 mobilises 1.6 and gets 1.6 back. Its liquid water goes from 1 to 0.9 and
  // returns to 1, because removal and return both scale it with the total.
  SlideSnow(Grids(), SlideParameters{30.0, 0.1});
  EXPECT_NEAR(mobile_[2][4], 0.1 * before, 1e-12);
  EXPECT_NEAR(total_[2][4], before, 1e-12);
  EXPECT_NEAR(liquid_[2][4], liquidBefore, 1e-12);
}

// The slides one cell at a time on the grids, in the elevation order, as
// the rule reads: mobilise, pass on to the neighbours of the zone, return
// everything to the packs at the end.
void SlidesCellByCell(const SlideGrids& g, const SlideParameters& p) {
  auto inDomain = [&](int i, int j) { return (*g.zoneGrid)[i][j] != g.nodata; };
  auto share = [&](int i, int j) { return std::clamp((*g.glacierShare)[i][j], 0.0, 1.0); };
  // Takes the sliding fraction out of one pack and keeps its liquid proportion: a total of 50 with
  // 5 liquid and a fraction of 0.2 becomes 40 with 4 liquid and 36 solid. It returns the total
  // before removal, which the caller turns into the moved mass. The pack must not be empty, since
  // the old total is the divisor.
  auto mobilise = [&](const SnowPackGrids& part, int i, int j) {
    const double before = (*part.total)[i][j];
    const double after = before - p.slideMassFrac * before;
    (*part.liquid)[i][j] = (*part.liquid)[i][j] * after / before;
    (*part.solid)[i][j] = after - (*part.liquid)[i][j];
    (*part.total)[i][j] = after;
    return before;
  };
  // Adds mass to one pack. Liquid grows in proportion to the total, so 10 added to 40 with 4
  // liquid gives 50 with 5 liquid.
  auto receive = [&](const SnowPackGrids& part, int i, int j, double amount) {
    double& total = (*part.total)[i][j];
    // An empty pack has no liquid proportion to keep and would divide by 0, so all of the amount
    // becomes solid.
    if (total <= 0.0) {
      (*part.liquid)[i][j] = 0.0;
      total = (*part.solid)[i][j] = amount;
      return;
    }
    const double after = total + amount;
    (*part.liquid)[i][j] = (*part.liquid)[i][j] * after / total;
    (*part.solid)[i][j] = after - (*part.liquid)[i][j];
    total = after;
  };
  for (int i = 1; i <= g.rows; ++i) {
    for (int j = 1; j <= g.columns; ++j) {
      // Resetting at the start keeps the mobile mass and deposition of the previous step, already
      // returned to the packs, from being counted again.
      const double value = inDomain(i, j) ? 0.0 : g.nodata;
      (*g.inputMass)[i][j] = (*g.mobileMass)[i][j] = (*g.deposition)[i][j] = value;
    }
  }
  // The index k selects both the neighbour and its fraction grid: row - 1, column - 1, column + 1,
  // row + 1.
  const std::array<int, 4> dr{-1, 0, 0, 1};
  const std::array<int, 4> dc{0, -1, 1, 0};
  for (int a = 1; a <= g.rows; ++a) {
    for (int b = 1; b <= g.columns; ++b) {
      // Here (a, b) is a position in the order and (r, c) the cell found there. Positions outside
      // the domain hold nodata, which must not be used as an index.
      if (!inDomain(a, b)) continue;
      const int r = static_cast<int>((*g.orderRow)[a][b]);
      const int c = static_cast<int>((*g.orderColumn)[a][b]);
      std::array<double, 4> shares{};
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) {
        const int i = r + dr[k];
        const int j = c + dc[k];
        // The bounds are tested first so that the zone grid is not read beyond its edge. Nodata
        // neighbours fail the zone comparison, because the cell itself lies in the domain.
        if (i >= 1 && i <= g.rows && j >= 1 && j <= g.columns && (*g.zoneGrid)[i][j] == (*g.zoneGrid)[r][c]) {
          shares[k] = (*g.fractions[k])[r][c];
        }
        sum += shares[k];
      }
      double& input = (*g.inputMass)[r][c];
      const double G = share(r, c);
      const double freeTotal = (*g.freePart.total)[r][c];
      const double glacierTotal = (*g.glacierPart.total)[r][c];
      // Written as a negated less-than so that a slope equal to the limit slides.
      if (!((*g.slopeAngle)[r][c] < p.minSlideSlope) && (freeTotal > 0.0 || glacierTotal > 0.0)) {
        // The mass is weighted by the part's share of the cell. With a glacier share of 0.3, a
        // fraction of 0.2 and packs of 50 and 80, the free part gives 50 * 0.2 * 0.7 = 7 and the
        // glacierized part 80 * 0.2 * 0.3 = 4.8, together 11.8.
        if (G < 1.0 && freeTotal > 0.0) input = mobilise(g.freePart, r, c) * p.slideMassFrac * (1.0 - G);
        if (glacierTotal > 0.0 && G > 0.0) input += mobilise(g.glacierPart, r, c) * p.slideMassFrac * G;
      }
      double& mobile = (*g.mobileMass)[r][c];
      // The cell's own slide plus what cells earlier in the order have pushed onto it beyond its
      // capacity.
      const double moving = input + mobile;
      // Without a neighbour to receive it, the mass stays mobile in the cell and goes back to its
      // packs in the last loop.
      if (sum <= 0.0) {
        mobile = moving;
        continue;
      }
      // The mass is about to be handed over; leaving it here would return it to this cell's packs
      // as well.
      mobile = 0.0;
      for (std::size_t k = 0; k < 4; ++k) {
        const double sent = (sum > 0.0 ? shares[k] / sum : shares[k]) * moving;
        if (!(sent > 0.0)) continue;
        const int i = r + dr[k];
        const int j = c + dc[k];
        const double capacity = std::max((*g.maxDeposition)[i][j], 0.0);
        // A neighbour keeps mass up to its capacity and the excess becomes mobile: with 2
        // deposited, a capacity of 3 and 2.5 sent, d is 4.5, so 3 stay deposited and 1.5 move on.
        // If that neighbour was visited earlier, the excess waits there for the final return.
        const double d = (*g.deposition)[i][j] + sent;
        if (d > capacity) (*g.mobileMass)[i][j] += d - capacity;
        (*g.deposition)[i][j] = std::min(d, capacity);
      }
    }
  }
  for (int i = 1; i <= g.rows; ++i) {
    for (int j = 1; j <= g.columns; ++j) {
      if (!inDomain(i, j)) continue;
      // Both parts receive the same unweighted amount. Weighted by their shares they add up to (1
      // - G) * amount + G * amount = amount, which closes the mass balance.
      const double amount = (*g.deposition)[i][j] + (*g.mobileMass)[i][j];
      if (share(i, j) < 1.0) receive(g.freePart, i, j, amount);
      if (share(i, j) > 0.0) receive(g.glacierPart, i, j, amount);
    }
  }
}

// A field of three zones with random packs, glacier shares, slopes,
// capacities (some below 0) and fractions (some 0), the order by a random
// elevation: three steps of the run's plan give the very grids of the
// cell-by-cell pass, on one and on eight threads, also when the fractions
// change after the first step (as a periodic reload changes them).
// The plan's pass against the cell-by-cell pass, three steps, the slide
// fractions reloaded before the second. steepShare: the share of cells
// steep enough to slide; with few of them the pass visits only the cells
// with snow in motion, which includes cells that mobilise nothing but get
// more than they keep from a lower neighbour.
void GridPassTest::ExpectThePlanGivesTheGridsOfTheCellByCellPass(double steepShare) {
  constexpr int kRows = 9;
  constexpr int kColumns = 11;
  // The fixed seed gives the same field on every run, so a failure can be repeated.
  std::mt19937 rng(20);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  struct Field {
    std::vector<Matrix> grids;
    SlideGrids g;
  };
  // The sequence matters: the loops over the fractions need kF0 to kF3 to be consecutive, and
  // kDeposition serves as an offset into the flattened values.
  enum Grid { kZones, kSlope, kCapacity, kTotal, kSolid, kLiquid, kGTotal, kGSolid, kGLiquid, kShare, kInput,
              kMobile, kDeposition, kOrderRow, kOrderColumn, kElevation, kF0, kF1, kF2, kF3, kGridCount };
  Field start;
  for (int n = 0; n < kGridCount; ++n) start.grids.push_back(Filled(kRows, kColumns, 0.0));
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kColumns; ++j) {
      auto& m = start.grids;
      m[kZones][i][j] = j <= 4 ? 1.0 : (i <= 5 ? 2.0 : 3.0);
      if (uniform(rng) < 0.05) m[kZones][i][j] = kNodata;
      // Steep cells get 30 to 50 degrees and gentle ones 20 to 30, on either side of the limit of
      // 30. Both branches draw one number, so steepShare does not shift the random values that
      // follow.
      m[kSlope][i][j] = uniform(rng) < steepShare ? 30.0 + 20.0 * uniform(rng) : 20.0 + 10.0 * uniform(rng);
      m[kCapacity][i][j] = 5.0 * uniform(rng) - 1.0;
      const bool snow = uniform(rng) < 0.8;
      m[kTotal][i][j] = snow ? 50.0 * uniform(rng) : 0.0;
      m[kLiquid][i][j] = 0.1 * m[kTotal][i][j];
      m[kSolid][i][j] = m[kTotal][i][j] - m[kLiquid][i][j];
      const double u = uniform(rng);
      m[kShare][i][j] = u < 0.7 ? 0.0 : (u < 0.85 ? 0.3 : 1.0);
      if (m[kShare][i][j] > 0.0) {
        m[kGTotal][i][j] = 80.0 * uniform(rng);
        m[kGLiquid][i][j] = 0.05 * m[kGTotal][i][j];
        m[kGSolid][i][j] = m[kGTotal][i][j] - m[kGLiquid][i][j];
      }
      m[kElevation][i][j] = 2000.0 * uniform(rng);
      for (int k = kF0; k <= kF3; ++k) m[k][i][j] = uniform(rng) < 0.2 ? 0.0 : uniform(rng);
    }
  }
  std::vector<RowSpan> spans(kRows + 1, RowSpan{1, kColumns});
  // Stores pointers into the grids vector, so it may run only after the last push_back; growing
  // the vector later would leave them dangling.
  auto wire = [&](Field& f) {
    SlideGrids& g = f.g;
    auto* m = f.grids.data();
    g.zoneGrid = &m[kZones];
    g.slopeAngle = &m[kSlope];
    g.fractions = {&m[kF0], &m[kF1], &m[kF2], &m[kF3]};
    g.maxDeposition = &m[kCapacity];
    g.orderRow = &m[kOrderRow];
    g.orderColumn = &m[kOrderColumn];
    g.glacierShare = &m[kShare];
    g.freePart = SnowPackGrids{&m[kTotal], &m[kSolid], &m[kLiquid]};
    g.glacierPart = SnowPackGrids{&m[kGTotal], &m[kGSolid], &m[kGLiquid]};
    g.inputMass = &m[kInput];
    g.mobileMass = &m[kMobile];
    g.deposition = &m[kDeposition];
    g.rowSpans = &spans;
    g.rows = kRows;
    g.columns = kColumns;
    g.nodata = kNodata;
  };
  wire(start);
  // Done before any copy is taken, so the copies inherit the finished order grids.
  BuildElevationOrder(ElevationOrderInput{start.g.zoneGrid, &start.grids[kElevation], &spans, kRows, kColumns, kNodata},
                      start.grids[kOrderRow], start.grids[kOrderColumn]);
  auto copy = [&](const Field& from) {
    Field f;
    for (const Matrix& m : from.grids) {
      f.grids.push_back(Filled(kRows, kColumns, 0.0));
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) f.grids.back()[i][j] = m[i][j];
    }
    wire(f);
    // The pointers set by wire survive the return, since moving a vector hands over its buffer
    // without relocating the elements.
    return f;
  };
  // Flattens all the grids one after another, row by row, so that one comparison covers packs,
  // slide results and inputs alike.
  auto values = [&](const Field& f) {
    std::vector<double> v;
    for (const Matrix& m : f.grids)
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) v.push_back(m[i][j]);
    return v;
  };
  // New fractions, the same for every field: mostly toward column + 1.
  auto reload = [&](Field& f) {
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j)
        for (int k = kF0; k <= kF3; ++k) f.grids[k][i][j] = k == kF2 ? 0.9 : 0.1 * ((i + j + k) % 2);
  };
  const SlideParameters p{30.0, 0.2};
  // A control run that keeps the first fractions, needed to show that the reload makes a
  // difference at all.
  Field unchanged = copy(start);
  for (int step = 0; step < 3; ++step) SlidesCellByCell(unchanged.g, p);
  Field reference = copy(start);
  for (int step = 0; step < 3; ++step) {
    if (step == 1) reload(reference);
    SlidesCellByCell(reference.g, p);
  }
  {
    std::vector<double> a = values(reference), b = values(unchanged);
    // Picks the deposition block out of the flattened values: 12 grids of 99 cells come before it,
    // so it covers indices 1188 to 1286.
    const std::size_t first = static_cast<std::size_t>(kDeposition) * kRows * kColumns;
    const std::size_t last = first + static_cast<std::size_t>(kRows) * kColumns;
    EXPECT_FALSE(std::equal(a.begin() + first, a.begin() + last, b.begin() + first))
        << "the new fractions must change the deposition";
  }
  double moved = 0.0;
  // Cells outside the domain hold -9999 and are cut to 0, or they would swamp the sum.
  for (int i = 1; i <= kRows; ++i)
    for (int j = 1; j <= kColumns; ++j) moved += std::max(reference.grids[kDeposition][i][j], 0.0);
  EXPECT_GT(moved, 1.0) << "the field moves too little snow to show a difference";
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    Field planned = copy(start);
    // Built once, with the first fractions, and then run three times. A plan that held on to those
    // fractions would differ from the reference from the second step on.
    SlidePlan plan(planned.g, p);
    for (int step = 0; step < 3; ++step) {
      if (step == 1) reload(planned);
      plan.Run(planned.g);
    }
    // Compared without tolerance, so the thread count must not change even the rounding of a sum.
    EXPECT_EQ(values(planned), values(reference)) << threads << " threads, steep share " << steepShare;
  }
  // The thread count set in the loop would otherwise stay in force for later parallel regions
  // started from this thread.
  omp_set_num_threads(omp_get_num_procs());
}

TEST_F(GridPassTest, SlidePlanGivesTheGridsOfTheCellByCellPass) {
  // Both calls start from the same seed and draw equally many numbers, so their fields differ only
  // in the slopes.
  ExpectThePlanGivesTheGridsOfTheCellByCellPass(2.0 / 3.0);
  ExpectThePlanGivesTheGridsOfTheCellByCellPass(0.1);
}

}  // namespace
}  // namespace tavrin::snow
