#include "surface/annual_glacier_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "support/text_count.h"
#include "surface/glacier_test_grids.h"

namespace tavrin::test {
namespace {

using glacier::ElevationBand;
using glacier::GlacierRecord;

constexpr double kCellArea = 0.01;  // km2 of a 100 m cell

// A band over the given fractions, every cell code 1 and not exhausted.
struct BandOfCells {
  explicit BandOfCells(std::vector<double> initial) : fractions(std::move(initial)), codes(fractions.size(), 1.0) {
    for (std::size_t i = 0; i < fractions.size(); ++i) {
      band.fractions.push_back(&fractions[i]);
      band.codes.push_back(&codes[i]);
      band.exhausted.push_back(0);
    }
    band.cellCount = static_cast<long>(fractions.size());
  }
  double Sum() const {
    double sum = 0.0;
    for (const double f : fractions) sum += f;
    return sum;
  }
  std::vector<double> fractions;
  std::vector<double> codes;
  ElevationBand band;
};

struct ChangeCase {
  std::vector<double> before;
  double d;
  std::vector<double> after;
  std::vector<double> codesAfter;
  double unplaced;
  bool errorLine;
};

TEST(ChangeBandCells, SweepsShareWhatFullOrEmptyCellsCannotTake) {
  const double gone = glacier::kRemovedCellCode;
  const ChangeCase cases[] = {
      // A cell of 0.3 shrinking by 0.5 leaves the glacier; the change made is -0.3.
      {{0.3}, -0.5, {0.0}, {gone}, -0.2, false},
      // A cell of 0.8 growing by 0.5 stops at 1; the change made is 0.2.
      {{0.8}, 0.5, {1.0}, {1.0}, 0.3, false},
      // What the emptied cell could not give the other gives in the second sweep.
      {{0.3, 0.9}, -0.5, {0.0, 0.2}, {gone, 1.0}, 0.0, false},
      {{0.5, 0.2}, 0.4, {0.9, 0.6}, {1.0, 1.0}, 0.0, false},
      {{0.9, 0.5, 0.1}, 0.2, {1.0, 0.75, 0.35}, {1.0, 1.0, 1.0}, 0.0, false},
      // Five sweeps, each emptying cells, and still a rest.
      {{0.1, 0.49, 0.59, 0.65, 0.7, 0.76}, -0.55, {0, 0, 0, 0, 0, 0}, {gone, gone, gone, gone, gone, gone}, -0.01, true},
  };
  for (const ChangeCase& c : cases) {
    BandOfCells cells(c.before);
    std::ostringstream errors;
    const double before = cells.Sum();
    const double unplaced = glacier::ChangeBandCells(cells.band, c.d, errors);
    EXPECT_NEAR(unplaced, c.unplaced, 1e-12) << c.d;
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_NEAR(cells.fractions[i], c.after[i], 1e-12) << c.d << " cell " << i;
      EXPECT_EQ(cells.codes[i], c.codesAfter[i]) << c.d << " cell " << i;
    }
    // What was placed and what is handed back make up d for every cell.
    EXPECT_NEAR(cells.Sum() - before + unplaced, c.d * static_cast<double>(c.before.size()), 1e-12);
    EXPECT_EQ(Count(errors.str(), "error: could not remove or add the required number of cells for the glacier\n"),
              c.errorLine ? 1 : 0)
        << c.d;
  }
}

TEST(ChangeBandCells, ExhaustedAndRemovedCellsStayAsTheyAre) {
  BandOfCells cells({0.5, 0.5, 0.0});
  cells.band.exhausted[0] = 1;
  cells.codes[2] = glacier::kRemovedCellCode;
  std::ostringstream errors;
  // Two cells count; the removed one is passed over, and the second sweep
  // gives its share to the other.
  const double unplaced = glacier::ChangeBandCells(cells.band, 0.1, errors);
  EXPECT_DOUBLE_EQ(cells.fractions[0], 0.5);
  EXPECT_NEAR(cells.fractions[1], 0.7, 1e-12);
  EXPECT_DOUBLE_EQ(cells.fractions[2], 0.0);
  EXPECT_EQ(cells.codes[2], glacier::kRemovedCellCode);
  EXPECT_NEAR(unplaced, 0.0, 1e-12);
}

// Three bands of one cell each and extra weight 2: band 0 changes nine
// times per pass, band 1 twice, band 2 once.
TEST(BandSchedule, LowestBandChangesMost) {
  BandOfCells low({0.5}), middle({0.5}), high({0.5});
  GlacierRecord record;
  record.extraWeightBand0 = 2;
  record.bands = {low.band, middle.band, high.band};
  record.cellsToAdd = 1.0;
  const std::vector<long> counts = glacier::CountChangeableCells(record);
  EXPECT_EQ(counts, (std::vector<long>{1, 1, 1}));
  // d = w / (1 * 3 + 1 * 2 + 1 * 1 + 2 * 1 * 3)
  const double d = glacier::GlacierCellsPerIteration(record);
  EXPECT_DOUBLE_EQ(d, 1.0 / 12.0);
  std::ostringstream errors;
  const double unplaced = glacier::RunBandSchedule(record, 0.01, errors);
  EXPECT_NEAR(low.fractions[0], 0.59, 1e-12);
  EXPECT_NEAR(middle.fractions[0], 0.52, 1e-12);
  EXPECT_NEAR(high.fractions[0], 0.51, 1e-12);
  EXPECT_NEAR(unplaced, 0.0, 1e-15);
  EXPECT_TRUE(errors.str().empty());
}

TEST(BandSchedule, ChangeableCellsFollowTheDirection) {
  BandOfCells band0({1.0, 0.4, 0.0}), band1({0.0, 1.0});
  GlacierRecord record;
  record.bands = {band0.band, band1.band};
  record.cellsToAdd = 2.0;  // growing: full cells are exhausted
  EXPECT_EQ(glacier::CountChangeableCells(record), (std::vector<long>{2, 1}));
  EXPECT_EQ(record.bands[0].exhausted, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(record.bands[1].exhausted, (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(glacier::GlacierCellsPerIteration(record), 2.0 / (2 * 2 + 1 * 1));

  GlacierRecord shrinking;
  BandOfCells again({1.0, 0.4, 0.0});
  shrinking.bands = {again.band};
  shrinking.cellsToAdd = -1.0;  // shrinking: empty cells are exhausted
  EXPECT_EQ(glacier::CountChangeableCells(shrinking), (std::vector<long>{2}));
  EXPECT_EQ(shrinking.bands[0].exhausted, (std::vector<int>{0, 0, 1}));

  shrinking.cellsToAdd = 0.0;
  EXPECT_EQ(glacier::GlacierCellsPerIteration(shrinking), 0.0);
  EXPECT_EQ(shrinking.bands[0].exhausted, (std::vector<int>{1, 1, 1}));
}

TEST(NewCellFirn, LevelsShareTheTotal) {
  std::vector<double> three = {-1.0, -1.0, -1.0, -1.0};
  glacier::SetNewCellFirn(three.data(), 3, 90.0);
  EXPECT_EQ(three, (std::vector<double>{90.0, 30.0, 30.0, 30.0}));
  std::vector<double> none = {-1.0};
  glacier::SetNewCellFirn(none.data(), 0, 90.0);
  EXPECT_EQ(none, (std::vector<double>{90.0}));
}

class AnnualUpdateTest : public GlacierGridsTest {
 protected:
  // The state the snow model keeps after an update: the old mass balance
  // catches up with the current one.
  void EndOfEvaluation() {
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) oldMassBalance_[i][j] = massBalance_[i][j];
  }
  void SetBalance(double mm) {
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) massBalance_[i][j] = oldMassBalance_[i][j] + mm;
  }
  // Sum of fraction * mass balance over the cells with a glacier code [mm * cells].
  double GlacierMass() const {
    double sum = 0.0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j)
        if (codes_[i][j] >= 0.0) sum += fraction_[i][j] * massBalance_[i][j];
    return sum;
  }
  static double AreaOfVolume(double volume) { return std::pow(volume / 28.5, 1.0 / 1.375); }
};

// 3 x 3 glacier of full cells, no firn, one band, -1000 mm over the year.
TEST_F(AnnualUpdateTest, ThreeByThreeGlacierLosesItsMarginEvenly) {
  MakeBasin(5, 5);
  PlaceGlacier(2, 2, 3, 1.0, 1.0);
  glacier::GlacierList list = ListedGlaciers();
  const double volumeBefore = list.Records()[0].referenceVolume;
  SetBalance(-1000.0);
  glacier::UpdateGlacierAreas(list);
  const GlacierRecord& record = list.Records()[0];
  EXPECT_NEAR(record.volume - volumeBefore, -0.105882, 1e-6);
  EXPECT_NEAR(record.area, 0.0832377, 1e-7);
  EXPECT_NEAR(record.cellsToAdd, -0.676234, 1e-6);
  for (int i = 2; i <= 4; ++i)
    for (int j = 2; j <= 4; ++j) {
      const double expected = (i == 3 && j == 3) ? 1.0 : 0.915471;
      EXPECT_NEAR(fraction_[i][j], expected, 1e-6) << i << "," << j;
      EXPECT_EQ(codes_[i][j], 1.0);
    }
  EXPECT_NEAR(SumOfFractions(1), record.area / kCellArea, 1e-5);
  EXPECT_DOUBLE_EQ(record.referenceArea, record.area);
  EXPECT_DOUBLE_EQ(record.referenceVolume, record.volume);
  EXPECT_EQ(Count(Log(), "Glacierbalance"), 1);
  EXPECT_EQ(Count(Log(), "Glacier:\t0\nOld Volume:\t1.03975\nNew Volume:\t0.933866\n"), 1) << Log();
  EXPECT_EQ(Count(Log(), "WARNING"), 0);
}

// A year without mass balance leaves the glacier as it is (the first year's
// reference area comes from the reference volume).
TEST_F(AnnualUpdateTest, YearWithoutMassBalanceChangesNothing) {
  MakeBasin(5, 5);
  PlaceGlacier(2, 2, 3, 0.7, 1.0);
  glacier::GlacierList list = ListedGlaciers(2, 1);
  glacier::UpdateGlacierAreas(list);
  for (int i = 2; i <= 4; ++i)
    for (int j = 2; j <= 4; ++j) EXPECT_NEAR(fraction_[i][j], 0.7, 1e-12);
}

// Strong melt takes the whole margin: the update rebuilds the bands from
// the next ring and goes on until the glacier covers its new area; the
// next year without mass balance then changes nothing.
TEST_F(AnnualUpdateTest, ShrinkingPastTheMarginReachesTheNewArea) {
  MakeBasin(7, 7);
  PlaceGlacier(2, 2, 5, 1.0, 1.0);
  glacier::GlacierList list = ListedGlaciers();
  SetBalance(-13000.0);
  glacier::UpdateGlacierAreas(list);
  const GlacierRecord& record = list.Records()[0];
  ASSERT_LT(record.area / kCellArea, 9.0);  // more than the 16 margin cells go
  EXPECT_NEAR(SumOfFractions(1), record.area / kCellArea, 1e-5);
  EXPECT_NEAR(record.area, AreaOfVolume(record.volume), 1e-12);
  EXPECT_GE(Count(Log(), "shrinking the glacier..."), 1);
  EXPECT_EQ(Count(Log(), "WARNING"), 0);
  // Removed cells keep fraction 0 and the removed code.
  int removed = 0;
  for (int i = 1; i <= rows_; ++i)
    for (int j = 1; j <= columns_; ++j)
      if (codes_[i][j] == glacier::kRemovedCellCode) {
        ++removed;
        EXPECT_EQ(fraction_[i][j], 0.0);
      }
  EXPECT_GE(removed, 16);

  std::vector<double> fractions;
  for (int i = 1; i <= rows_; ++i)
    for (int j = 1; j <= columns_; ++j) fractions.push_back(fraction_[i][j]);
  EndOfEvaluation();
  glacier::UpdateGlacierAreas(list);
  std::size_t k = 0;
  for (int i = 1; i <= rows_; ++i)
    for (int j = 1; j <= columns_; ++j) EXPECT_NEAR(fraction_[i][j], fractions[k++], 1e-9) << i << "," << j;
}

// Whenever a glacier has enough changeable cells, its area after the update
// is the area of its new volume.
TEST_F(AnnualUpdateTest, AreaFollowsTheVolumeOnRandomGlaciers) {
  std::mt19937 random(20261215);
  std::uniform_real_distribution<double> share(0.3, 0.9);
  std::uniform_real_distribution<double> balance(-2500.0, 600.0);
  std::uniform_real_distribution<double> height(2000.0, 2600.0);
  int removed = 0;
  for (int trial = 0; trial < 20; ++trial) {
    MakeBasin(8, 8);
    for (int i = 2; i <= 7; ++i)
      for (int j = 2; j <= 7; ++j) {
        fraction_[i][j] = share(random);
        codes_[i][j] = 5.0;
        elevation_[i][j] = height(random);
      }
    glacier::GlacierList list = ListedGlaciers(1 + trial % 4, trial % 3);
    for (int i = 2; i <= 7; ++i)
      for (int j = 2; j <= 7; ++j) massBalance_[i][j] = balance(random);
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) {
        fractionOld_[i][j] = fraction_[i][j];
        codesOld_[i][j] = codes_[i][j];
      }
    const double massBefore = GlacierMass();
    glacier::UpdateGlacierAreas(list);
    const GlacierRecord& record = list.Records()[0];
    EXPECT_NEAR(SumOfFractions(5), AreaOfVolume(record.volume) / kCellArea, 1e-5) << trial;
    // The mass balance of the lost parts stays with the glacier.
    list.UpdateGlacierList(glacier::kAllGlaciers);
    EXPECT_NEAR(GlacierMass(), massBefore, 1e-9 * (1.0 + std::abs(massBefore))) << trial;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) removed += codes_[i][j] == glacier::kRemovedCellCode ? 1 : 0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) {
        EXPECT_GE(fraction_[i][j], 0.0);
        EXPECT_LE(fraction_[i][j], 1.0);
      }
  }
  EXPECT_GT(removed, 0);  // the trials take cells off their glaciers, too
}

// A growing glacier whose cells are all full takes new cells next to it.
TEST_F(AnnualUpdateTest, GrowingGlacierTakesNewCells) {
  MakeBasin(5, 5);
  PlaceGlacier(2, 2, 3, 1.0, 1.0);
  glacier::GlacierList list = ListedGlaciers();
  SetBalance(3000.0);
  glacier::UpdateGlacierAreas(list);
  const GlacierRecord& record = list.Records()[0];
  ASSERT_GT(record.area / kCellArea, 9.0);
  EXPECT_NEAR(SumOfFractions(1), record.area / kCellArea, 1e-5);
  EXPECT_EQ(Count(Log(), "growing the glacier..."), 1);
  // The new cells are the 12 cells next to the old margin (not the four corners).
  int taken = 0;
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      const bool corner = (i == 1 || i == 5) && (j == 1 || j == 5);
      if (i == 1 || i == 5 || j == 1 || j == 5) {
        EXPECT_EQ(codes_[i][j] == 1.0, !corner) << i << "," << j;
        if (codes_[i][j] == 1.0) ++taken;
      }
    }
  EXPECT_EQ(taken, 12);
}

// At a subbasin divide the margin cells next to the other subbasin stay
// changeable; the grown cells join the bands all the same.
TEST_F(AnnualUpdateTest, GlacierAtADivideGrowsIntoItsNewCells) {
  MakeBasin(5, 5);
  for (int i = 1; i <= 5; ++i) zones_[i][1] = 2.0;
  PlaceGlacier(2, 2, 3, 1.0, 1.0);
  glacier::GlacierList list = ListedGlaciers();
  SetBalance(3000.0);
  glacier::UpdateGlacierAreas(list);
  const GlacierRecord& record = list.Records()[0];
  EXPECT_EQ(Count(Log(), "growing the glacier..."), 1);
  EXPECT_EQ(Count(Log(), "WARNING"), 0);
  EXPECT_NEAR(SumOfFractions(1), record.area / kCellArea, 1e-5);
  EXPECT_NEAR(record.area, AreaOfVolume(record.volume), 1e-12);
  // Nine cells in subbasin 1 were taken and share the growth evenly.
  const double share = (record.area / kCellArea - 9.0) / 9.0;
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(codes_[i][1], kNodata);
    for (int j = 2; j <= 5; ++j) {
      const bool old = i >= 2 && i <= 4 && j <= 4;
      const bool corner = (i == 1 || i == 5) && j == 5;
      if (old) {
        EXPECT_EQ(fraction_[i][j], 1.0);
      } else if (corner) {
        EXPECT_EQ(codes_[i][j], kNodata);
      } else {
        EXPECT_NEAR(fraction_[i][j], share, 1e-9) << i << "," << j;
      }
    }
  }
}

// A glacier that cannot grow (it fills the basin) stops after 31 passes.
TEST_F(AnnualUpdateTest, GlacierThatCannotGrowStopsWithAWarning) {
  MakeBasin(2, 2);
  PlaceGlacier(1, 1, 2, 1.0, 3.0);
  codes_[2][2] = 4.0;  // a second glacier gives the first a margin
  glacier::GlacierList list = ListedGlaciers();
  SetBalance(5000.0);
  massBalance_[2][2] = 0.0;
  glacier::UpdateGlacierAreas(list);
  const std::string warning =
      "----------- WARNING: ----------\nThere were too many iterations when trying to remove or add glacier areas "
      "for glacier0\n-----------------------------\n";
  EXPECT_EQ(Count(Log(), warning), 1) << Log();
  EXPECT_EQ(Count(Log(), "growing the glacier..."), 31);
  // It keeps what it covers: the reference is the area it reached.
  EXPECT_NEAR(list.Records()[0].referenceArea, 3.0 * kCellArea, 1e-12);
  EXPECT_EQ(SumOfFractions(3), 3.0);
}

class GrowthTest : public AnnualUpdateTest {
 protected:
  // 3 x 3 basin with a full glacier cell (code 1) in the centre, firn
  // levels 2; the glacier is listed with its bands.
  glacier::GlacierList CentreGlacier(double centreFirn, double around, double aroundCode) {
    MakeBasin(3, 3, 2);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        fraction_[i][j] = around;
        codes_[i][j] = aroundCode;
      }
    PlaceGlacier(2, 2, 1, 1.0, 1.0);
    firn_[2][2] = centreFirn;
    glacier::GlacierList list = ListedGlaciers();
    return list;
  }
  std::vector<std::vector<double>> Codes() const {
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= rows_; ++i) {
      rows.emplace_back();
      for (int j = 1; j <= columns_; ++j) rows.back().push_back(codes_[i][j]);
    }
    return rows;
  }
};

struct GrowthCase {
  double centreFirn;
  double around;      // fraction of the other cells
  double aroundCode;  // code of the other cells
  double newFirn;     // firn total of the new cells
};

// Stage 1 takes bare cells next to bare ice, stage 2 any empty cell next to
// ice with firn (copying the firn), stages 3 and 4 the same for cells
// without a fraction.
TEST_F(GrowthTest, StagesTakeTheFourNeighbours) {
  const GrowthCase cases[] = {
      {0.0, 0.0, kNodata, 0.0},      // stage 1
      {50.0, 0.0, kNodata, 50.0},    // stage 2: the neighbour carries firn
      {0.0, 0.0, 2.0, 0.0},          // stage 2 takes another glacier's empty cells
      {0.0, kNodata, kNodata, 0.0},  // stage 3
      {50.0, kNodata, kNodata, 50.0},  // stage 4
  };
  for (const GrowthCase& c : cases) {
    glacier::GlacierList list = CentreGlacier(c.centreFirn, c.around, c.aroundCode);
    glacier::GrowGlacier(list, 1);
    const double x = c.aroundCode;
    EXPECT_EQ(Codes(), (Table{{x, 1, x}, {1, 1, 1}, {x, 1, x}})) << c.centreFirn << " " << c.around;
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {2, 3}, {3, 2}}) {
      EXPECT_EQ(fraction_[i][j], 0.0);
      EXPECT_EQ(firn_[i][j], c.newFirn);
      EXPECT_EQ(stack_[i][j][0], c.newFirn);
      EXPECT_EQ(stack_[i][j][1], c.newFirn / 2);
      EXPECT_EQ(stack_[i][j][2], c.newFirn / 2);
    }
    EXPECT_EQ(fraction_[1][1], c.around);
    EXPECT_EQ(list.Records()[0].bandCellCount, 4);
  }
}

// A stage runs only when the stages before added nothing; the first
// neighbour in the order north, east, south, west gives its firn.
TEST_F(GrowthTest, EarlierStageWinsAndNorthNeighbourFirst) {
  MakeBasin(3, 4, 1);
  // Row 1: a bare-ice glacier cell with an empty cell east of it; row 3: a
  // firn glacier cell with an empty cell east of it.
  Fill(fraction_, {{1.0, 0.0, 0.0, 0.0}, {0.5, 0.5, 0.5, 0.5}, {1.0, 0.0, 0.0, 0.0}});
  Fill(codes_, {{1, kNodata, kNodata, kNodata}, {1, 1, 1, 1}, {1, 8, 8, 8}});
  Fill(firn_, {{0, 0, 0, 0}, {0, 0, 0, 0}, {70, 0, 0, 0}});
  glacier::GlacierList list = ListedGlaciers();
  glacier::GrowGlacier(list, 1);
  EXPECT_EQ(codes_[1][2], 1.0);  // stage 1
  EXPECT_EQ(codes_[3][2], 8.0);  // stage 2 did not run
  EXPECT_EQ(codes_[1][3], kNodata);  // the new cell is no neighbour of a later one

  MakeBasin(3, 1, 1);
  Fill(fraction_, {{1.0}, {0.0}, {1.0}});
  Fill(codes_, {{1}, {kNodata}, {1}});
  Fill(firn_, {{30}, {0}, {60}});
  glacier::GlacierList second = ListedGlaciers();
  glacier::GrowGlacier(second, 1);
  EXPECT_EQ(codes_[2][1], 1.0);
  EXPECT_EQ(firn_[2][1], 30.0);
  EXPECT_EQ(stack_[2][1][1], 30.0);
}

TEST_F(GrowthTest, NeighbourInAnotherSubbasinOrUnlistedCodeAddsNothing) {
  glacier::GlacierList list = CentreGlacier(0.0, 0.0, kNodata);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) zones_[i][j] = 2.0;
  zones_[2][2] = 1.0;
  const Table before = Codes();
  glacier::GrowGlacier(list, 1);
  EXPECT_EQ(Codes(), before);
  glacier::GrowGlacier(list, 42);
  EXPECT_EQ(Codes(), before);
}

}  // namespace
}  // namespace tavrin::test
