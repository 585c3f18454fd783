#include "framework/parallel_rows.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "framework/model_error.h"

namespace tavrin {
namespace {

TEST(ForEachRowInParallel, VisitsEveryRowOnceWhateverTheThreadCount) {
  for (int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    std::vector<int> visits(1001, 0);
    ForEachRowInParallel(1, 1000, [&](int row) { visits[row] += 1; });
    EXPECT_EQ(visits[0], 0);
    for (int row = 1; row <= 1000; ++row) ASSERT_EQ(visits[row], 1) << row;
  }
}

TEST(ForEachRowInParallel, RethrowsTheErrorOfTheLowestFailedRowAfterTheLoop) {
  omp_set_num_threads(4);
  try {
    ForEachRowInParallel(1, 400, [](int row) {
      if (row % 100 == 0) throw ModelError{row};
    });
    FAIL() << "no error";
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code % 100, 0);
    EXPECT_GE(error.code, 100);
  }
  omp_set_num_threads(1);
  try {
    ForEachRowInParallel(1, 400, [](int row) {
      if (row % 100 == 0) throw ModelError{row};
    });
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code, 100);
  }
}

TEST(ForEachRowInParallel, EmptyRangeDoesNothing) {
  int calls = 0;
  ForEachRowInParallel(1, 0, [&](int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// A grid below the threshold of its loop's work runs on the calling thread,
// one at or above it (or of a size not yet known) on the threads; where the
// threads sleep between regions, the lighter the work, the larger the
// threshold, while spinning threads take every loop from the model's.
TEST(ForEachRowInParallel, GridsBelowTheThresholdOfTheirWorkRunOnOneThread) {
  omp_set_num_threads(4);
  const long long threshold = FewestCellsForThreads();
  const bool sleeping = ThreadsSleepBetweenRegions();
  SetFewestCellsForThreads(1000);
  struct Case {
    bool threadsSleep;
    long long gridCells;
    RowWork work;
    bool threads;
  };
  for (const Case& c : {Case{true, 999, RowWork::kModel, false}, Case{true, 1000, RowWork::kModel, true},
                        Case{true, 0, RowWork::kModel, true}, Case{true, 3999, RowWork::kFewOperations, false},
                        Case{true, 4000, RowWork::kFewOperations, true}, Case{true, 3999, RowWork::kLight, false},
                        Case{true, 4000, RowWork::kLight, true}, Case{true, 0, RowWork::kLight, true},
                        Case{false, 999, RowWork::kModel, false}, Case{false, 1000, RowWork::kModel, true},
                        Case{false, 999, RowWork::kFewOperations, false}, Case{false, 1000, RowWork::kFewOperations, true},
                        Case{false, 999, RowWork::kLight, false}, Case{false, 1000, RowWork::kLight, true},
                        Case{false, 0, RowWork::kLight, true}}) {
    SetThreadsSleepBetweenRegions(c.threadsSleep);
    SetRowLoopGridCells(c.gridCells);
    std::vector<int> teamSizes(9, 0);
    ForEachRowInParallel(1, 8, [&](int row) { teamSizes[row] = omp_get_num_threads(); }, c.work);
    for (int row = 1; row <= 8; ++row) {
      EXPECT_EQ(teamSizes[row] > 1, c.threads) << c.gridCells << " cells, work " << static_cast<int>(c.work)
                                                << (c.threadsSleep ? ", sleeping" : ", spinning");
    }
  }
  SetRowLoopGridCells(0);
  SetFewestCellsForThreads(threshold);
  SetThreadsSleepBetweenRegions(sleeping);
}

// Only the passive policy puts the waiting threads to sleep; the runtime
// takes the value in any case and between blanks.
TEST(PassiveWaitPolicy, OnlyPassiveInAnyCaseMeansSleepingThreads) {
  struct Case {
    const char* policy;
    bool passive;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"passive", true}, Case{"PASSIVE", true},
                        Case{" Passive\n", true}, Case{"\tpassive ", true}, Case{"active", false}, Case{"ACTIVE", false},
                        Case{"passiv", false}, Case{"passives", false}, Case{"pass ive", false}, Case{"0", false}}) {
    EXPECT_EQ(row_loops::PassiveWaitPolicy(c.policy), c.passive) << (c.policy ? c.policy : "(unset)");
  }
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A Gauss-Seidel-like sweep whose every cell takes the new values of its
// northern and western neighbours and the old values of its southern and
// eastern ones, with arithmetic that does not commute, so that any other
// order gives other numbers.
struct SweepGrid {
  int rows, columns;
  std::vector<double> v;
  SweepGrid(int r, int c) : rows(r), columns(c), v(static_cast<std::size_t>((r + 2) * (c + 2))) {
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = 0.001 * static_cast<double>((k * 7919) % 1000);
  }
  double& at(int r, int c) { return v[static_cast<std::size_t>(r * (columns + 2) + c)]; }
  // Returns what the cell adds to the sweep's sum.
  double Update(int r, int c) {
    const double value = 0.37 * at(r - 1, c) + 0.21 * at(r, c - 1) + 0.19 * at(r + 1, c) + 0.23 * at(r, c + 1) +
                         std::sin(at(r, c)) * 1e-3;
    const double change = value - at(r, c);
    at(r, c) = value;
    return change;
  }
};

TEST(ForEachTileInWavefront, GivesThePlainRowByRowSweepOnAnyNumberOfThreads) {
  const long long threshold = FewestCellsForThreads();
  SetFewestCellsForThreads(0);
  constexpr int kRows = 37, kColumns = 53;
  SweepGrid plain(kRows, kColumns);
  for (int sweep = 0; sweep < 3; ++sweep)
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) plain.Update(r, c);
  const TileLayout layout{1, 1, kRows, kColumns, 3, 7};
  ASSERT_EQ(layout.Bands(), 13);
  ASSERT_EQ(layout.TilesPerBand(), 8);
  std::vector<double> firstSums;
  for (int threads : {1, 2, 3, 8}) {
    omp_set_num_threads(threads);
    SweepGrid tiled(kRows, kColumns);
    std::vector<double> sums;
    for (int sweep = 0; sweep < 3; ++sweep) {
      std::vector<double> partial(static_cast<std::size_t>(layout.Count()), 0.0);
      std::vector<int> visits(static_cast<std::size_t>(layout.Count()), 0);
      ForEachTileInWavefront(layout, [&](const GridTile& tile) {
        ++visits[static_cast<std::size_t>(tile.index)];
        for (int r = tile.firstRow; r <= tile.lastRow; ++r)
          for (int c = tile.firstColumn; c <= tile.lastColumn; ++c)
            partial[static_cast<std::size_t>(tile.index)] += tiled.Update(r, c);
      });
      for (int n : visits) ASSERT_EQ(n, 1);
      double sum = 0.0;
      for (double p : partial) sum += p;
      sums.push_back(sum);
    }
    EXPECT_EQ(tiled.v, plain.v) << threads << " threads";
    if (firstSums.empty()) firstSums = sums;
    EXPECT_EQ(sums, firstSums) << threads << " threads";
  }
  SetFewestCellsForThreads(threshold);
}

// Tiles numbered by the steps of a band whose rows run skewed, row i of a
// band a column behind row i - 1 (at step s it takes column s - i): a band's
// tile reaches lead = rows - 1 columns beyond its last step in the band
// above. Odd sizes, tiles narrower than the skew and a last band of fewer
// rows give the plain row-by-row sweep on any number of threads.
TEST(ForEachTileInWavefront, GivesThePlainSweepWithTilesOfSkewedSteps) {
  const long long threshold = FewestCellsForThreads();
  SetFewestCellsForThreads(0);
  constexpr int kRows = 29, kColumns = 31;
  struct Tiles {
    int rows, steps;
  };
  for (const Tiles t : {Tiles{4, 1}, Tiles{4, 9}, Tiles{8, 5}, Tiles{8, 40}, Tiles{5, 3}, Tiles{29, 11}}) {
    SweepGrid plain(kRows, kColumns);
    for (int sweep = 0; sweep < 2; ++sweep)
      for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) plain.Update(r, c);
    const int lead = t.rows - 1;
    const TileLayout layout{1, 1, kRows, kColumns + lead, t.rows, t.steps, lead};
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      SweepGrid tiled(kRows, kColumns);
      std::vector<int> visits(static_cast<std::size_t>((kRows + 1) * (kColumns + 1)), 0);
      for (int sweep = 0; sweep < 2; ++sweep) {
        ForEachTileInWavefront(layout, [&](const GridTile& tile) {
          for (int step = tile.firstColumn; step <= tile.lastColumn; ++step)
            for (int r = tile.firstRow; r <= tile.lastRow; ++r) {
              const int c = step - (r - tile.firstRow);
              if (c < 1 || c > kColumns) continue;
              tiled.Update(r, c);
              ++visits[static_cast<std::size_t>(r * (kColumns + 1) + c)];
            }
        });
      }
      for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c)
          ASSERT_EQ(visits[static_cast<std::size_t>(r * (kColumns + 1) + c)], 2) << r << ", " << c;
      EXPECT_EQ(tiled.v, plain.v) << t.rows << " x " << t.steps << ", " << threads << " threads";
    }
  }
  SetFewestCellsForThreads(threshold);
}

// Tiles that sometimes take long (a thread that lost its core): the threads
// below stop spinning and sleep until the band above reports, are woken
// every time, and the sweep is still the plain one.
TEST(ForEachTileInWavefront, ThreadsThatWaitLongSleepAndAreWokenByTheBandAbove) {
  const long long threshold = FewestCellsForThreads();
  SetFewestCellsForThreads(0);
  constexpr int kRows = 24, kColumns = 30;
  SweepGrid plain(kRows, kColumns);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) plain.Update(r, c);
  const TileLayout layout{1, 1, kRows, kColumns, 2, 5};
  for (int threads : {2, 4, 8}) {
    omp_set_num_threads(threads);
    SweepGrid tiled(kRows, kColumns);
    ForEachTileInWavefront(layout, [&](const GridTile& tile) {
      if (tile.index % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int r = tile.firstRow; r <= tile.lastRow; ++r)
        for (int c = tile.firstColumn; c <= tile.lastColumn; ++c) tiled.Update(r, c);
    });
    EXPECT_EQ(tiled.v, plain.v) << threads << " threads";
  }
  SetFewestCellsForThreads(threshold);
}

// The wait itself: a waiter that sleeps is woken by the report it waits for,
// not by an earlier one.
TEST(WavefrontWait, SleepsUntilTheNeededTilesAreReported) {
  wavefront::BandProgress band;
  std::atomic<int> seen{0};
  std::thread waiter([&] { seen = wavefront::WaitForTiles(band, 3); });
  for (int tiles = 1; tiles <= 3; ++tiles) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(seen.load(), 0) << "woken before tile " << tiles;
    wavefront::ReportTiles(band, tiles);
  }
  waiter.join();
  EXPECT_EQ(seen.load(), 3);
  EXPECT_EQ(band.sleepers.load(), 0);
}

TEST(ForEachTileInWavefront, RethrowsTheErrorOfTheLowestFailedTileAndEnds) {
  const long long threshold = FewestCellsForThreads();
  SetFewestCellsForThreads(0);
  omp_set_num_threads(4);
  const TileLayout layout{1, 1, 40, 40, 4, 10};
  try {
    ForEachTileInWavefront(layout, [](const GridTile& tile) {
      if (tile.index == 13) throw ModelError{tile.index};
    });
    FAIL() << "no error";
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code, 13);
  }
  SetFewestCellsForThreads(threshold);
}

// Sweeps in one region until the sum of a sweep's changes, added from the
// tiles' partials in tile order between the sweeps, falls below a bound:
// on any number of threads the plain row-by-row sweeps with the same
// stopping rule, and each call between sweeps sees every tile of its sweep
// done once and none of the next begun. Some tiles take long, so that the
// threads that wait for them, across the sweeps too, fall asleep.
TEST(ForEachTileInWavefrontSweeps, GivesThePlainSweepsWithTheirStoppingRuleOnAnyNumberOfThreads) {
  const long long threshold = FewestCellsForThreads();
  SetFewestCellsForThreads(0);
  constexpr int kRows = 31, kColumns = 43;
  constexpr double kBound = 2.0;
  constexpr int kMostSweeps = 40;
  SweepGrid plain(kRows, kColumns);
  std::vector<double> plainSums;
  for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
    double sum = 0.0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) sum += std::fabs(plain.Update(r, c));
    plainSums.push_back(sum);
    if (sum <= kBound) break;
  }
  ASSERT_GT(plainSums.size(), 2u);  // the rule stops after some sweeps, not at the first or the last
  ASSERT_LT(plainSums.size(), static_cast<std::size_t>(kMostSweeps));
  struct Case {
    int threads, tileRows, tileColumns;
    bool slowTiles;
  };
  for (const Case t : {Case{1, 3, 7, false}, Case{2, 3, 7, false}, Case{3, 1, 5, false}, Case{8, 2, 6, false},
                       Case{8, 4, 11, true}, Case{5, 31, 43, false}}) {
    omp_set_num_threads(t.threads);
    const TileLayout layout{1, 1, kRows, kColumns, t.tileRows, t.tileColumns};
    SweepGrid tiled(kRows, kColumns);
    std::vector<double> partial(static_cast<std::size_t>(layout.Count()), 0.0);
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(layout.Count()));
    std::vector<double> sums;
    bool everyTileOncePerSweep = true;
    ForEachTileInWavefrontSweeps(
        layout,
        [&](const GridTile& tile) {
          if (t.slowTiles && tile.index % 9 == 0 && tile.index / 9 % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
          }
          double sum = 0.0;
          for (int r = tile.firstRow; r <= tile.lastRow; ++r)
            for (int c = tile.firstColumn; c <= tile.lastColumn; ++c) sum += std::fabs(tiled.Update(r, c));
          partial[static_cast<std::size_t>(tile.index)] = sum;
          visits[static_cast<std::size_t>(tile.index)].fetch_add(1);
        },
        [&] {
          double sum = 0.0;
          for (double p : partial) sum += p;
          sums.push_back(sum);
          for (const std::atomic<int>& v : visits) {
            everyTileOncePerSweep = everyTileOncePerSweep && v.load() == static_cast<int>(sums.size());
          }
          return sum > kBound && sums.size() < static_cast<std::size_t>(kMostSweeps);
        });
    const std::string name = std::to_string(t.threads) + " threads, tiles " + std::to_string(t.tileRows) + " x " +
                             std::to_string(t.tileColumns);
    EXPECT_TRUE(everyTileOncePerSweep) << name;
    EXPECT_EQ(sums.size(), plainSums.size()) << name;
    EXPECT_EQ(tiled.v, plain.v) << name;
    // The partials in tile order give the same sums on every thread count;
    // the plain sums add the cells in row order, so they agree to rounding.
    for (std::size_t k = 0; k < std::min(sums.size(), plainSums.size()); ++k) {
      EXPECT_NEAR(sums[k], plainSums[k], 1e-12 * plainSums[k]) << name << ", sweep " << k + 1;
    }
  }
  SetFewestCellsForThreads(threshold);
}

// A failure in a tile of the second sweep, or in the call between sweeps,
// ends the sweeps: no call between sweeps follows the failed tile, no sweep
// follows the failed call, and the error reaches the caller.
TEST(ForEachTileInWavefrontSweeps, AFailureEndsTheSweepsAndIsRethrown) {
  const long long threshold = FewestCellsForThreads();
  SetFewestCellsForThreads(0);
  const TileLayout layout{1, 1, 40, 40, 4, 10};
  for (int threads : {1, 4, 8}) {
    omp_set_num_threads(threads);
    int calls = 0;
    std::atomic<int> sweep{1};
    try {
      ForEachTileInWavefrontSweeps(
          layout,
          [&](const GridTile& tile) {
            if (sweep.load() == 2 && tile.index == 17) throw ModelError{tile.index};
          },
          [&] {
            ++calls;
            sweep.store(calls + 1);
            return calls < 10;
          });
      ADD_FAILURE() << "no error, " << threads << " threads";
    } catch (const ModelError& error) {
      EXPECT_EQ(error.code, 17) << threads << " threads";
    }
    EXPECT_EQ(calls, 1) << threads << " threads";

    std::atomic<int> tiles{0};
    try {
      ForEachTileInWavefrontSweeps(
          layout, [&](const GridTile&) { tiles.fetch_add(1); }, [&]() -> bool { throw ModelError{55}; });
      ADD_FAILURE() << "no error, " << threads << " threads";
    } catch (const ModelError& error) {
      EXPECT_EQ(error.code, 55) << threads << " threads";
    }
    EXPECT_EQ(tiles.load(), layout.Count()) << threads << " threads: one sweep, then none";
  }
  SetFewestCellsForThreads(threshold);
}

TEST(TileLayout, CoversTheGridWithSmallerLastTiles) {
  const TileLayout layout{1, 1, 10, 25, 4, 10};
  EXPECT_EQ(layout.Bands(), 3);
  EXPECT_EQ(layout.TilesPerBand(), 3);
  const GridTile last = layout.Tile(2, 2);
  EXPECT_EQ(last.index, 8);
  EXPECT_EQ(last.firstRow, 9);
  EXPECT_EQ(last.lastRow, 10);
  EXPECT_EQ(last.firstColumn, 21);
  EXPECT_EQ(last.lastColumn, 25);
  EXPECT_EQ((TileLayout{1, 1, 0, 25, 4, 10}).Count(), 0);
}

// A tile waits for the tiles above that cover its columns and the lead
// beyond them, never for more tiles than the band has.
TEST(TileLayout, NeedsTheTilesAboveThatCoverItsReach) {
  const TileLayout rectangles{1, 1, 10, 25, 4, 10};
  EXPECT_EQ(rectangles.TilesNeededAbove(0), 1);
  EXPECT_EQ(rectangles.TilesNeededAbove(2), 3);
  const TileLayout skewed{1, 1, 16, 32, 8, 10, 7};  // steps 1..32: tiles 1-10, 11-20, 21-30, 31-32
  EXPECT_EQ(skewed.TilesNeededAbove(0), 2);  // reach 17
  EXPECT_EQ(skewed.TilesNeededAbove(1), 3);  // reach 27
  EXPECT_EQ(skewed.TilesNeededAbove(2), 4);  // reach 37, beyond the last step
  EXPECT_EQ(skewed.TilesNeededAbove(3), 4);
  const TileLayout narrow{1, 1, 16, 32, 8, 2, 7};
  EXPECT_EQ(narrow.TilesNeededAbove(0), 5);  // reach 9 lies in the fifth tile, steps 9-10
}

}  // namespace
}  // namespace tavrin
