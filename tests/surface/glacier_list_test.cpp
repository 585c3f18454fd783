/*
 * Checks how a glacier list gathers grid cells into one record per glacier code, sorts their
 * changeable cells into elevation bands, converts between area and volume, and spreads lost mass
 * balance. List and tests work on the same grids: a test fills them, builds the list, changes
 * cells directly and calls an update to see the effect. Records come first, then volumes and
 * bands. The bands hold pointers to grid cells, which lets the tests trace each entry back to its
 * row and column.
 */
#include "surface/glacier_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support/error_code.h"
#include "support/text_count.h"
#include "surface/glacier_test_grids.h"

namespace tavrin::test {
namespace {

using glacier::GlacierRecord;
using Cell = std::pair<int, int>;

// Adds a way to name the cells in a record's bands, which the record itself knows only by address.
class GlacierListTest : public GlacierGridsTest {
 protected:
  // The cells of the record's bands, band by band, as (row, column).
  std::vector<std::set<Cell>> BandCells(const GlacierRecord& record) const {
    std::vector<std::set<Cell>> cells;
    // Entries are matched by address, not by value, because many cells share the same fraction.
    for (const glacier::ElevationBand& band : record.bands) {
      std::set<Cell> inBand;
      for (const double* f : band.fractions) {
        for (int i = 1; i <= rows_; ++i)
          for (int j = 1; j <= columns_; ++j)
            if (f == &fraction_[i][j]) inBand.insert({i, j});
      }
      // Empty bands are added too, so an index in the result is also the band's index in the
      // record.
      cells.push_back(inBand);
    }
    return cells;
  }
};

// Codes are cut to whole numbers, so the cells with 7.0 and 7.9 form one glacier. It is met before
// code 3 and therefore takes position 0. A cell needs both a code and some ice to count.
TEST_F(GlacierListTest, RecordsInOrderOfFirstAppearance) {
  MakeBasin(1, 5);
  Fill(fraction_, {{0.5, 1.0, 0.0, 1.0, 0.25}});
  Fill(codes_, {{7.0, 3.0, 5.0, 0.0, 7.9}});
  glacier::GlacierList list = MakeList();
  list.BuildGlacierList();
  ASSERT_EQ(list.GlacierCount(), 2u);
  EXPECT_EQ(list.PositionOfCode(7), 0);
  EXPECT_EQ(list.PositionOfCode(3), 1);
  // Fraction 0 and code 0 make no record.
  EXPECT_EQ(list.PositionOfCode(5), -1);
  EXPECT_EQ(list.PositionOfCode(0), -1);
  const GlacierRecord& seven = list.Records()[0];
  EXPECT_EQ(seven.code, 7);
  EXPECT_EQ(seven.cellCount, 2);  // 7.9 counts as code 7
  // Fractions 0.5 and 0.25 of cells of 0.01 km2 each.
  EXPECT_NEAR(seven.area, 0.75 * 0.01, 1e-15);
  EXPECT_EQ(seven.subbasin, 1);
  EXPECT_DOUBLE_EQ(seven.scaling, 28.5);
  EXPECT_DOUBLE_EQ(seven.exponent, 1.375);
}

// Cells outside their row's columns or without a subbasin are not in the domain.
TEST_F(GlacierListTest, OnlyDomainCellsCount) {
  // Of the 6 cells, (2, 2) has no subbasin and (1, 3) lies beyond its row's last column, which
  // leaves 4.
  MakeBasin(2, 3);
  Fill(fraction_, {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}});
  Fill(codes_, {{6.0, 6.0, 6.0}, {6.0, 6.0, 6.0}});
  zones_[2][2] = kNodata;
  spans_[1] = RowSpan{1, 2};
  glacier::GlacierList list = MakeList();
  list.BuildGlacierList();
  ASSERT_EQ(list.GlacierCount(), 1u);
  EXPECT_EQ(list.Records()[0].cellCount, 4);
  // Both excluded cells now seem to have lost their ice since the old state. Had (1, 3) been
  // counted, its mass balance of 5 would appear as lost.
  fraction_[1][3] = 0.0;
  fraction_[2][2] = 0.0;
  massBalance_[1][3] = 5.0;
  Fill(codesOld_, {{6.0, 6.0, 6.0}, {6.0, 6.0, 6.0}});
  Fill(fractionOld_, {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}});
  list.UpdateGlacierList(glacier::kAllGlaciers);
  // Four domain cells with fraction 1 each.
  EXPECT_DOUBLE_EQ(list.Records()[0].remainingFraction, 4.0);
  EXPECT_DOUBLE_EQ(list.Records()[0].lostMassBalance, 0.0);
}

// The range comes from the first cell and the firn-free later cells.
TEST_F(GlacierListTest, ElevationRangeOfTheListSkipsFirnCells) {
  // The first cell, 2500 m, counts despite its firn. Of the others only the one at 2400 m is free
  // of firn, so 2600 m and 2300 m stay out of the range.
  MakeBasin(1, 4);
  Fill(fraction_, {{1.0, 1.0, 1.0, 1.0}});
  Fill(codes_, {{4.0, 4.0, 4.0, 4.0}});
  Fill(elevation_, {{2500.0, 2600.0, 2400.0, 2300.0}});
  Fill(firn_, {{50.0, 20.0, 0.0, 10.0}});
  glacier::GlacierList list = MakeList();
  list.BuildGlacierList();
  EXPECT_DOUBLE_EQ(list.Records()[0].lowest, 2400.0);
  EXPECT_DOUBLE_EQ(list.Records()[0].highest, 2500.0);

  // The recount takes every cell.
  GlacierRecord& record = list.Records()[0];
  // Cleared by hand, so that the values checked below come from the recount alone.
  record.cellCount = 0;
  record.area = 0.0;
  // With the unset limits the first cell counted can replace both.
  record.lowest = glacier::kUnsetLowest;
  record.highest = glacier::kUnsetHighest;
  list.CountGlacierCells(glacier::kAllGlaciers);
  EXPECT_DOUBLE_EQ(record.lowest, 2300.0);
  EXPECT_DOUBLE_EQ(record.highest, 2600.0);
  EXPECT_EQ(record.cellCount, 4);
  EXPECT_NEAR(record.area, 0.04, 1e-15);
}

// The first cell of glacier 9 fixes its subbasin as 3; cell (2, 2) with subbasin 4 then
// contradicts it and building stops.
TEST_F(GlacierListTest, GlacierInTwoSubbasinsEndsWithCode84) {
  MakeBasin(2, 2);
  Fill(fraction_, {{1.0, 0.0}, {0.0, 1.0}});
  Fill(codes_, {{9.0, kNodata}, {kNodata, 9.0}});
  Fill(zones_, {{3.0, 3.0}, {3.0, 4.0}});
  glacier::GlacierList list = MakeList();
  EXPECT_EQ(ErrorCodeOf([&] { list.BuildGlacierList(); }), 84);
  const std::string expected =
      "glacier 9 is located in more than one subbasin:\nFirst cell was found in subbasin 3,\n"
      "whereas the cell in row 2 and col 2 belongs to subbasin 4.\n"
      "Please make sure that each single glacier belongs to one specific subbasin only.";
  // Counting instead of merely searching makes sure the error is reported exactly once.
  EXPECT_EQ(Count(Log(), expected), 1) << Log();
  EXPECT_EQ(Count(Log(), "!!!! ERROR !!!!"), 1);
}

// An elevation and the index of the band it should fall into.
struct BandCase {
  double elevation;
  int band;
};

// The range of 600 m in 3 bands gives a width of 200 m. A cell on an inner boundary belongs to the
// upper band, so 2200 m goes to band 1, but the top end of 2600 m stays in band 2. Elevations
// outside the range go to the nearest band: 1900 m to the first and 2750 m to the last.
TEST_F(GlacierListTest, BandsSplitTheRangeAndTakeTheEnds) {
  GlacierRecord record;
  record.bandCount = 3;
  record.lowest = 2000.0;
  record.highest = 2600.0;
  glacier::BuildElevationBands(record);
  ASSERT_EQ(record.bands.size(), 3u);
  const double bounds[] = {2000.0, 2200.0, 2400.0, 2600.0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(record.bands[i].lower, bounds[i]);
    EXPECT_DOUBLE_EQ(record.bands[i].upper, bounds[i + 1]);
    EXPECT_DOUBLE_EQ(record.bands[i].width, 200.0);
  }
  const BandCase cases[] = {{2000.0, 0}, {2199.9, 0}, {2200.0, 1}, {2400.0, 2},
                            {2600.0, 2}, {2750.0, 2}, {1900.0, 0}};
  // Both vectors get their full size at once, because the record keeps the addresses of their
  // elements and a later reallocation would invalidate them.
  std::vector<double> fractions(std::size(cases), 0.5);
  std::vector<double> codes(std::size(cases), 1.0);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // Several cases share a band, so the check is for a growth by one, not for a fixed count.
    const long before = record.bands[static_cast<std::size_t>(cases[k].band)].cellCount;
    glacier::AddCellToBand(record, &fractions[k], &codes[k], cases[k].elevation);
    const glacier::ElevationBand& band = record.bands[static_cast<std::size_t>(cases[k].band)];
    EXPECT_EQ(band.cellCount, before + 1) << cases[k].elevation;
    // Fractions, codes and exhausted flags are parallel lists: each added cell appends one entry
    // to all three, with the flag at 0.
    EXPECT_EQ(band.fractions.back(), &fractions[k]);
    EXPECT_EQ(band.codes.back(), &codes[k]);
    EXPECT_EQ(band.exhausted.back(), 0);
  }
  EXPECT_EQ(record.bandCellCount, static_cast<long>(std::size(cases)));

  // No band at all: the cell is not added.
  GlacierRecord none;
  // With 0 bands there is no band to select, and the call has to leave the record unchanged.
  none.bandCount = 0;
  glacier::BuildElevationBands(none);
  glacier::AddCellToBand(none, &fractions[0], &codes[0], 2000.0);
  EXPECT_TRUE(none.bands.empty());
  EXPECT_EQ(none.bandCellCount, 0);
}

// Lowest and highest elevation coincide, so the width is 0 and no band can be found by dividing by
// it. The cell has to land in the first band, with the other two empty.
TEST_F(GlacierListTest, OneCellGlacierHasBandsOfWidthZero) {
  MakeBasin(3, 3);
  PlaceGlacier(2, 2, 1, 1.0, 2.0);
  elevation_[2][2] = 2222.0;
  glacier::GlacierList list = ListedGlaciers(3);
  const GlacierRecord& record = list.Records()[0];
  EXPECT_DOUBLE_EQ(record.lowest, 2222.0);
  EXPECT_DOUBLE_EQ(record.highest, 2222.0);
  ASSERT_EQ(record.bands.size(), 3u);
  for (const glacier::ElevationBand& band : record.bands) EXPECT_DOUBLE_EQ(band.width, 0.0);
  EXPECT_EQ(BandCells(record)[0], (std::set<Cell>{{2, 2}}));
  EXPECT_EQ(record.bands[1].cellCount + record.bands[2].cellCount, 0);
}

// The glacier is a block of 3 x 3 full cells. Its eight outer cells touch cells without its code,
// while (3, 3) is surrounded by its own kind and so cannot change as long as it is full.
TEST_F(GlacierListTest, OnlyMarginAndPartlyCoveredCellsAreChangeable) {
  MakeBasin(5, 5);
  PlaceGlacier(2, 2, 3, 1.0, 1.0);
  glacier::GlacierList list = ListedGlaciers();
  std::set<Cell> margin = {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {4, 3}, {4, 4}};
  EXPECT_EQ(BandCells(list.Records()[0])[0], margin);

  // A partly covered interior cell is changeable too.
  fraction_[3][3] = 0.5;
  // The bands do not follow the grid by themselves; this call fills them anew from the changed
  // fractions.
  list.UpdateGlacierGrids(glacier::kAllGlaciers);
  margin.insert({3, 3});
  EXPECT_EQ(BandCells(list.Records()[0])[0], margin);
  // Eight margin cells and the interior one.
  EXPECT_EQ(list.Records()[0].bandCellCount, 9);
}

// At the grid's edge only neighbours inside the grid count.
TEST_F(GlacierListTest, EdgeCellIsChangeableOnlyNextToAnotherCode) {
  // The single row is filled by one full glacier. The grid's edge does not count as a margin, so
  // no cell is changeable.
  MakeBasin(1, 3);
  Fill(fraction_, {{1.0, 1.0, 1.0}});
  Fill(codes_, {{1.0, 1.0, 1.0}});
  glacier::GlacierList list = ListedGlaciers();
  EXPECT_EQ(list.Records()[0].bandCellCount, 0);

  codes_[1][3] = 2.0;
  // A new code needs a new record, so the whole list is built again, followed by the volumes and
  // bands that depend on it.
  list.BuildGlacierList();
  list.InitializeVolumesAndBands();
  // Cells (1, 2) and (1, 3) now border on each other's glacier; (1, 1) still touches only its own
  // code.
  EXPECT_EQ(BandCells(list.Records()[0])[0], (std::set<Cell>{{1, 2}}));
  EXPECT_EQ(BandCells(list.Records()[1])[0], (std::set<Cell>{{1, 3}}));
}

// The first scan takes changeable cells without firn. If it finds none, a second one ignores firn,
// so the glacier still gets its eight margin cells and not an empty set of bands.
TEST_F(GlacierListTest, GlacierWithFirnOnEveryMarginCellTakesTheSecondScan) {
  MakeBasin(5, 5);
  PlaceGlacier(2, 2, 3, 1.0, 1.0);
  for (int i = 2; i <= 4; ++i)
    for (int j = 2; j <= 4; ++j) firn_[i][j] = 10.0;
  glacier::GlacierList list = ListedGlaciers();
  const std::set<Cell> margin = {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 4}, {4, 2}, {4, 3}, {4, 4}};
  EXPECT_EQ(BandCells(list.Records()[0])[0], margin);

  // One firn-free margin cell is enough for the first scan.
  firn_[4][3] = 0.0;
  list.UpdateGlacierGrids(glacier::kAllGlaciers);
  // Now the first scan succeeds, and the seven margin cells with firn are left out.
  EXPECT_EQ(BandCells(list.Records()[0])[0], (std::set<Cell>{{4, 3}}));
}

// The argument of the update is a glacier code, not a position in the list: glacier 2 is the
// record at index 1.
TEST_F(GlacierListTest, UpdateSelectsOneGlacierOnly) {
  MakeBasin(3, 6);
  PlaceGlacier(1, 1, 2, 1.0, 1.0);
  PlaceGlacier(1, 4, 2, 1.0, 2.0);
  glacier::GlacierList list = ListedGlaciers();
  // In a block of 2 x 2 every cell lies on the margin.
  ASSERT_EQ(list.Records()[1].bandCellCount, 4);
  // A cell that leaves the glacier loses its ice and also gets the code for removed cells.
  fraction_[1][4] = 0.0;
  codes_[1][4] = glacier::kRemovedCellCode;
  list.UpdateGlacierGrids(1);
  EXPECT_EQ(list.Records()[1].bandCellCount, 4);  // untouched
  list.UpdateGlacierGrids(2);
  EXPECT_EQ(list.Records()[1].bandCellCount, 3);
}

// One area taken to a volume and back, with the values expected on both ways.
struct VolumeAreaCase {
  double area;
  double volume;         // expected volume of the area
  double recordedArea;   // the record's area afterwards
  double backArea;       // the area of that volume
};

// V = c * A^gamma with c = 28.5 and gamma = 1.375.
TEST(VolumeArea, ScalingWithFloors) {
  // The two conversions have separate floors. Area 0.005 is raised to 0.01, which gives a volume
  // of 0.0507. On the way back that volume is raised to 0.0543, so the area returns as about
  // 0.0105 instead of 0.01.
  const VolumeAreaCase cases[] = {
      {0.09, 1.03975, 0.09, 0.09},
      // 0.01 km2 gives 0.0507, below the volume floor.
      {0.005, 28.5 * std::pow(0.01, 1.375), 0.01, std::pow(0.0543 / 28.5, 1.0 / 1.375)},
      {0.01, 28.5 * std::pow(0.01, 1.375), 0.01, std::pow(0.0543 / 28.5, 1.0 / 1.375)},
      {1.0, 28.5, 1.0, 1.0},
  };
  for (const VolumeAreaCase& c : cases) {
    GlacierRecord record;
    record.scaling = 28.5;
    record.exponent = 1.375;
    record.area = c.area;
    // Changes the area too when it is below the floor, which is why the record's area is checked
    // afterwards.
    glacier::VolumeFromArea(record);
    EXPECT_NEAR(record.volume, c.volume, 5e-6) << c.area;
    EXPECT_DOUBLE_EQ(record.area, c.recordedArea);
    // Starts from the volume that the call above left in the record.
    glacier::AreaFromVolume(record);
    EXPECT_NEAR(record.area, c.backArea, 1e-12) << c.area;
  }
  GlacierRecord tiny;
  tiny.scaling = 28.5;
  tiny.exponent = 1.375;
  // Below the floor, so the conversion corrects the volume in the record before it derives the
  // area.
  tiny.volume = 0.001;
  glacier::AreaFromVolume(tiny);
  EXPECT_DOUBLE_EQ(tiny.volume, 0.0543);
  EXPECT_NEAR(tiny.area, std::pow(0.0543 / 28.5, 1.0 / 1.375), 1e-15);
  // The reference pair follows the same rule: 0.05 is raised to 0.0543, which gives the same area
  // as above.
  tiny.referenceVolume = 0.05;
  glacier::ReferenceAreaFromReferenceVolume(tiny);
  EXPECT_DOUBLE_EQ(tiny.referenceVolume, 0.0543);
  EXPECT_DOUBLE_EQ(tiny.referenceArea, tiny.area);
}

// The large glacier has 9 cells of 0.01 km2, so its area of 0.09 survives the way through volume
// and back unchanged. The small one meets both floors, which leaves its reference area slightly
// above its recorded area.
TEST_F(GlacierListTest, ConstructionGivesReferenceValues) {
  MakeBasin(5, 5);
  PlaceGlacier(2, 2, 3, 1.0, 1.0);
  fraction_[1][1] = 0.5;  // a glacier of 0.005 km2
  codes_[1][1] = 2.0;
  glacier::GlacierList list = ListedGlaciers();
  EXPECT_EQ(list.PositionOfCode(2), 0);  // met first
  const GlacierRecord& big = *list.RecordOfCode(1);
  EXPECT_NEAR(big.volume, 1.03975, 5e-6);
  EXPECT_DOUBLE_EQ(big.referenceVolume, big.volume);
  EXPECT_NEAR(big.referenceArea, 0.09, 1e-12);
  const GlacierRecord& small = *list.RecordOfCode(2);
  // The area in the record was raised from 0.005 when its volume was computed.
  EXPECT_DOUBLE_EQ(small.area, 0.01);
  EXPECT_DOUBLE_EQ(small.referenceVolume, 0.0543);  // 28.5 * 0.01^1.375 is below the floor
  EXPECT_NEAR(small.referenceArea, std::pow(0.0543 / 28.5, 1.0 / 1.375), 1e-15);
}

// Lost parts: a cell that kept its code loses old - new fraction, a cell
// that left the glacier all its old fraction; the sum is spread over the
// remaining fraction.
TEST_F(GlacierListTest, LostMassBalanceGoesToTheRemainingCells) {
  MakeBasin(1, 5);
  // The list is built from the state before the update.
  Fill(fraction_, {{1.0, 1.0, 1.0, 1.0, 0.0}});
  Fill(codes_, {{1.0, 1.0, 1.0, 2.0, kNodata}});
  glacier::GlacierList list = MakeList();
  list.BuildGlacierList();
  // The old grids repeat the state from which the list was built; the losses are the difference
  // between them and the grids filled next.
  Fill(fractionOld_, {{1.0, 1.0, 1.0, 1.0, 0.0}});
  Fill(codesOld_, {{1.0, 1.0, 1.0, 2.0, kNodata}});
  // Cell (1, 2) keeps its code with half its ice, whereas (1, 3) and the only cell of glacier 2
  // are removed.
  Fill(fraction_, {{1.0, 0.5, 0.0, 0.0, 0.0}});
  Fill(codes_, {{1.0, 1.0, glacier::kRemovedCellCode, glacier::kRemovedCellCode, kNodata}});
  Fill(massBalance_, {{-100.0, -100.0, -100.0, -300.0, 7.0}});

  list.UpdateGlacierList(glacier::kAllGlaciers);
  // Glacier 1: lost 0.5 * -100 + 1 * -100 over a remaining 1.5 cells.
  EXPECT_DOUBLE_EQ(list.Records()[0].lostMassBalance, -150.0);
  // The full cell (1, 1) and the half of (1, 2).
  EXPECT_DOUBLE_EQ(list.Records()[0].remainingFraction, 1.5);
  // The lost -150 divided by the remaining 1.5.
  EXPECT_DOUBLE_EQ(list.Records()[0].massBalanceAddition, -100.0);
  // Its own -100 plus the addition. The half-covered cell gets the same full addition, since the
  // division already took the fractions into account.
  EXPECT_DOUBLE_EQ(massBalance_[1][1], -200.0);
  EXPECT_DOUBLE_EQ(massBalance_[1][2], -200.0);
  // A removed cell gets no addition and keeps its value.
  EXPECT_DOUBLE_EQ(massBalance_[1][3], -100.0);
  // Glacier 2 is gone: its addition is 0, nothing changes.
  EXPECT_DOUBLE_EQ(list.Records()[1].massBalanceAddition, 0.0);
  // With no fraction remaining there is nothing to divide by, so the -300 stays in the cell and is
  // not spread.
  EXPECT_DOUBLE_EQ(massBalance_[1][4], -300.0);
  // This cell belonged to no glacier before or after the update, so its value must not change.
  EXPECT_DOUBLE_EQ(massBalance_[1][5], 7.0);
}

}  // namespace
}  // namespace tavrin::test
