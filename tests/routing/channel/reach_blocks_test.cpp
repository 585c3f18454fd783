#include "routing/channel/reach_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/cache_lines.h"
#include "routing/channel/channel_fixture.h"

// The blocks of a channel's reaches lie side by side in one allocation:
// every field of every block must be its own memory, and the rows copies
// of the table's.

namespace tavrin {
namespace {

using test::WideChannel;

// Reaches of different shapes: one or several sub-channels, 1 to 5
// sub-intervals, 2 to 41 rows.
std::vector<routing::WaterlevelDischargeTable> Tables() {
  struct Shape {
    double length;
    double tableSteps;
    int nsub;
  };
  const Shape shapes[] = {{1.0, 1.0, 1}, {20000.0, 40.0, 4}, {1331.0, 20.0, 5}, {50000.0, 7.0, 2}};
  std::vector<routing::WaterlevelDischargeTable> tables(1);
  for (const Shape& shape : shapes) {
    routing::WaterlevelDischargeTable& table = tables.emplace_back();
    const routing::TableBuildResult result = routing::BuildWaterlevelDischargeTable(
        WideChannel(shape.length, 1.0), {1.0, 10000.0, shape.tableSteps, shape.nsub, 60.0}, table);
    EXPECT_EQ(result.status, routing::TableBuild::kBuilt);
  }
  return tables;
}

TEST(ReachBlocks, EveryFieldOfEveryBlockIsItsOwn) {
  const std::vector<routing::WaterlevelDischargeTable> tables = Tables();
  ASSERT_GT(tables[2].subchannels, 1);
  routing::ReachBlocks blocks;
  ASSERT_TRUE(blocks.Make(tables));
  // Write a value of its own into each state field, then read them all back.
  const auto mark = [](int k, int c, int s) { return 1000.0 * k + 10.0 * c + s; };
  for (int k = 1; k < static_cast<int>(tables.size()); ++k) {
    const routing::ReachBlock block = blocks[k];
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(&block.Head()) % kCacheLineBytes, 0u);
    for (int c = 1; c <= tables[k].subchannels; ++c) {
      block.OutflowShare()[c] = -mark(k, c, 0);
      block.LastFilled()[c] = -static_cast<int>(mark(k, c, 0));
      for (int s = 1; s <= tables[k].settings.nsub; ++s) block.Outflow(c)[s] = mark(k, c, s);
    }
  }
  for (int k = 1; k < static_cast<int>(tables.size()); ++k) {
    const routing::WaterlevelDischargeTable& table = tables[k];
    const routing::ReachBlock block = blocks[k];
    EXPECT_EQ(block.Head().subchannels, table.subchannels);
    EXPECT_EQ(block.Head().blockLength, table.BlockLength());
    EXPECT_EQ(block.CascadeLength(), table.CascadeLength());
    EXPECT_EQ(block.Head().khFactor, table.khFactor);
    EXPECT_EQ(block.Head().kvFactor, table.kvFactor);
    for (int c = 1; c <= table.subchannels; ++c) {
      EXPECT_EQ(block.OutflowShare()[c], -mark(k, c, 0)) << k << " " << c;
      EXPECT_EQ(block.LastFilled()[c], -static_cast<int>(mark(k, c, 0))) << k << " " << c;
      for (int s = 1; s <= table.settings.nsub; ++s) EXPECT_EQ(block.Outflow(c)[s], mark(k, c, s)) << k << " " << c;
    }
    const routing::ReachRows rows = block.Rows();
    EXPECT_EQ(rows.nsub, table.settings.nsub);
    EXPECT_EQ(rows.lookup.logStep, table.logStep);
    EXPECT_EQ(rows.lookup.lastRow, table.rows);
    for (int r = 1; r <= table.rows; ++r) {
      EXPECT_EQ(rows.delta[r], table.delta[r]) << k << " row " << r;
      EXPECT_EQ(rows.floodplainShare[r], table.floodplainShare[r]) << k << " row " << r;
    }
  }
}

}  // namespace
}  // namespace tavrin
