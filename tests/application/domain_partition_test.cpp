#include "application/domain_partition.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/memory_handling.h"
#include "support/grid_rows.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

constexpr double kNodata = -9999.0;
constexpr double N = kNodata;

class DomainPartition : public ::testing::Test {
 protected:
  // Partitions the zone grid for the instance; spans[row - 1] is the span of row.
  void Build(const std::vector<std::vector<double>>& zoneRows, const std::vector<RowSpan>& spans,
             int instanceNumber = 0, int instanceCount = 1) {
    nrows_ = static_cast<int>(zoneRows.size());
    ncols_ = static_cast<int>(zoneRows[0].size());
    zone_ = test::GridOfRows(alloc_, zoneRows);
    std::vector<RowSpan> rowSpans{RowSpan{}};
    rowSpans.insert(rowSpans.end(), spans.begin(), spans.end());
    regions_ = alloc_.matrix(1, nrows_, 1, ncols_);
    helper_ = alloc_.matrix(1, nrows_, 1, ncols_);
    BuildDomainPartition(&log_, zone_, rowSpans, ncols_, nrows_, kNodata, instanceNumber, instanceCount, regions_,
                         helper_, tables_);
  }

  std::vector<double> RegionRow(int row) const { return test::RowOf(regions_, row, ncols_); }
  std::vector<double> HelperRow(int row) const { return test::RowOf(helper_, row, ncols_); }

  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  memory_handling alloc_;
  int nrows_ = 0;
  int ncols_ = 0;
  Matrix zone_;
  Matrix regions_;
  Matrix helper_;
  PartitionTables tables_;
};

TEST_F(DomainPartition, RunsOfARowWithANodataCellInsideItsSpan) {
  Build({{3, N, 5, 5, N, N, N, N}, {1, 1, 1, 1, 1, 1, 1, 1}}, {{1, 4}, {1, 8}});
  EXPECT_EQ(RegionRow(1), (std::vector<double>{0, N, 0, 0, N, N, N, N}));
  EXPECT_EQ(HelperRow(1), (std::vector<double>{0, 1, N, 1, 0, 2, 0, 0}));
  EXPECT_EQ(RegionRow(2), std::vector<double>(8, 0.0));
  EXPECT_EQ(HelperRow(2), (std::vector<double>{0, 8, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(tables_.cellCounts, (std::vector<std::uint64_t>{11}));
  EXPECT_TRUE(tables_.sendCells.empty());
  EXPECT_TRUE(tables_.receiveCells.empty());
}

TEST_F(DomainPartition, OnlyCellsInsideTheSpanAreValid) {
  // Zone values outside a row's span do not belong to the domain; a row
  // without domain cells keeps nodata and no runs.
  Build({{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}, {{2, 3}, {1, 4}, {0, -1}});
  EXPECT_EQ(RegionRow(1), (std::vector<double>{N, 0, 0, N}));
  EXPECT_EQ(HelperRow(1), (std::vector<double>{0, 2, 0, 0}));
  EXPECT_EQ(HelperRow(2), (std::vector<double>{0, 4, 0, 0}));
  EXPECT_EQ(RegionRow(3), std::vector<double>(4, N));
  EXPECT_EQ(HelperRow(3), std::vector<double>(4, 0.0));
  EXPECT_EQ(tables_.cellCounts, (std::vector<std::uint64_t>{6}));
}

TEST_F(DomainPartition, ValidMeansAboveNodata) {
  // A value below the nodata value is no zone either.
  Build({{-10000.0, 0.0, -9998.0, N}}, {{1, 4}});
  EXPECT_EQ(RegionRow(1), (std::vector<double>{N, 0, 0, N}));
  EXPECT_EQ(HelperRow(1), (std::vector<double>{N, 1, 0, 2}));
  EXPECT_EQ(tables_.cellCounts, (std::vector<std::uint64_t>{2}));
}

TEST_F(DomainPartition, LogLinesAndCountOfAHundredCellDomain) {
  Build(std::vector<std::vector<double>>(10, std::vector<double>(10, 2.0)), std::vector<RowSpan>(10, RowSpan{1, 10}));
  EXPECT_EQ(console_.str(), "MPI regular cells: 100\nMPI river cells: 0\nMPI num cells: 100 for instance: 0\n");
  EXPECT_EQ(tables_.cellCounts, (std::vector<std::uint64_t>{100}));
}

// The runs of a row in which valid and nodata cells alternate do not fit:
// the row keeps the runs that fit, and a one-row grid lets the address
// sanitizer see any write past the last column.
TEST_F(DomainPartition, AlternatingRowKeepsTheRunsThatFit) {
  struct Case {
    std::vector<double> zone;
    std::vector<double> helper;
  };
  const std::vector<Case> cases = {
      {{1, N, 1, N, 1}, {0, 1, N, 1, 0}},
      {{1, N, 1, N, 1, N}, {0, 1, N, 1, 0, 1}},
      {{1, N, 1, 1, N, 1}, {0, 1, N, 1, 0, 2}},
      {{N, 1, N, 1, N, 1, N}, {N, 1, 0, 1, N, 1, 0}},
  };
  for (const Case& c : cases) {
    const int ncols = static_cast<int>(c.zone.size());
    Build({c.zone}, {{1, ncols}});
    EXPECT_EQ(HelperRow(1), c.helper) << ncols << " columns";
  }
}

TEST_F(DomainPartition, InstancesAreFilledFromTheLastInRowMajorOrder) {
  Build({{1, 1, N}, {1, 1, 1}}, {{1, 3}, {1, 3}}, 0, 2);
  // 5 cells, planned floor(5 / 2 + 0.4999) = 2 each: instance 1 takes the
  // first two, instance 0 the rest.
  EXPECT_EQ(console_.str(),
            "MPI regular cells: 5\nMPI river cells: 0\nMPI num cells: 2 for instance: 0\n"
            "MPI num cells: 2 for instance: 1\n");
  EXPECT_EQ(RegionRow(1), (std::vector<double>{1, 1, N}));
  EXPECT_EQ(RegionRow(2), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(HelperRow(1), (std::vector<double>{1, 2, 0}));
  EXPECT_EQ(tables_.cellCounts, (std::vector<std::uint64_t>{3, 2}));
}

TEST_F(DomainPartition, OtherInstancesOnlyClearTheGrids) {
  Build({{1, 1}}, {{1, 2}}, 1, 2);
  EXPECT_EQ(console_.str(), "");
  EXPECT_EQ(RegionRow(1), (std::vector<double>{N, N}));
  EXPECT_EQ(HelperRow(1), (std::vector<double>{0, 0}));
  EXPECT_EQ(tables_.cellCounts, (std::vector<std::uint64_t>{0, 0}));
}

}  // namespace
}  // namespace tavrin
