// The cell dump records of "-dumpmode" on one small cell: the record's
// size and field order, the snapshot being a copy, the checks that decide
// a dump and the names of the files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "soil/unsaturated_zone/soil_dump_records.h"
#include "support/temp_dir.h"

namespace tavrin::soil_dump {
namespace {

namespace fs = std::filesystem;

constexpr int kLayers = 10;  // n
constexpr int kLanduse = 1;  // N

// A column of n = 10 layers whose every array holds its own numbers, so
// that a field out of place shows.
struct CellFixture {
  // Sizes every vector before state and heat refer to it, since a later resize could move the
  // storage. The member state.heat keeps its default, and a test that wants the heat part in its
  // record points it to heat.
  CellFixture() {
    // Array a counts up from 100 (a + 1): array 6 holds 700 to 710, so z[2] must read back as 702.
    for (std::size_t a = 0; a < arrays.size(); ++a) {
      arrays[a].resize(kLayers + 1);
      std::iota(arrays[a].begin(), arrays[a].end(), 100.0 * static_cast<double>(a + 1));
    }
    for (std::size_t a = 0; a < heatArrays.size(); ++a) heatArrays[a].assign(kLayers + 1, 0.0);
    heatArrays[1].assign(kLayers + 1, 10.0);  // temperatures
    // These two stay out of the record, whose theta_s and theta_n come from arrays 9 and 13. The
    // tests hand them to the check as limits and as new contents, and 0.3 under 0.45 raises no
    // flag.
    thetaS.assign(kLayers + 1, 0.45);
    thetaN.assign(kLayers + 1, 0.3);
    state.rootedLayers = 4;
    state.meanSuction = 1.5;
    state.surfaceInput = 2e-7;
    state.baseflow = 0.25;
    state.realTranspiration = transpiration;
    // The positions matter: the record test finds IN as array 0, z as array 6 and theta_n as array
    // 13.
    auto& a = arrays;
    state.IN = a[0], state.EX = a[1], state.psi_o = a[2], state.theta_o = a[3], state.theta_m = a[4];
    state.h = a[5], state.z = a[6], state.q = a[7], state.L = a[8], state.theta_s = a[9], state.dz = a[10];
    state.theta_p = a[11], state.theta_r = a[12], state.theta_n = a[13];
    heat = {heatArrays[0], heatArrays[1], heatArrays[2], heatArrays[3], heatArrays[4], heatArrays[5], heatArrays[6],
            120.0};
    state.soilType = 3;
    state.landuse = landuse;
    // Hour, day, month, year; the file name turns them round to 2005010712.
    state.date = ModelDate{12, 7, 1, 2005};
    state.innerSteps = 6.0;
    state.innerStepLength = 600.0;
  }

  std::array<std::vector<double>, 14> arrays;
  std::array<std::vector<double>, 7> heatArrays;
  std::vector<double> transpiration = {0.1, 0.2};
  std::vector<double> landuse = {7.0};
  std::vector<double> thetaS, thetaN;
  HeatState heat;
  ColumnState state;
};

// Copies the bytes out because the record is packed: a double at offset 4 is not aligned for a
// direct read. The offset is not checked, so the caller has to know the record's size.
template <class T>
T At(std::span<const unsigned char> record, std::size_t offset) {
  T value;
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

TEST(SoilDumpRecords, RecordSizesAndFieldOrder) {
  EXPECT_EQ(RecordBytes(kLayers, kLanduse, false), 1320u);  // 16 N + 72 + 112 (n + 1)
  EXPECT_EQ(RecordBytes(kLayers, kLanduse, true), 1944u);   // 56 (n + 1) + 8 more
  // Two land uses and three layers, 32 + 72 + 448 = 552 bytes, so that a mix-up of the two counts
  // shows.
  EXPECT_EQ(RecordBytes(3, 2, false), 16u * 2 + 72 + 112 * 4);

  CellFixture cell;
  for (const bool heat : {false, true}) {
    SCOPED_TRACE(heat);
    cell.state.heat = heat ? &cell.heat : nullptr;
    Snapshot snapshot;
    snapshot.Take(cell.state, kLayers);
    const std::span<const unsigned char> r = snapshot.Record();
    // Ends the test on a wrong size, before the reads below could run past the record.
    ASSERT_EQ(r.size(), RecordBytes(kLayers, kLanduse, heat));
    EXPECT_EQ(At<std::int32_t>(r, 0), 4);
    EXPECT_EQ(At<double>(r, 4), 1.5);
    EXPECT_EQ(At<double>(r, 12), 2e-7);
    EXPECT_EQ(At<double>(r, 20), 0.25);
    EXPECT_EQ(At<double>(r, 28), 0.1);
    EXPECT_EQ(At<double>(r, 36), 0.2);
    // One 4-byte integer, three doubles and two transpiration values: 4 + 24 + 16 = 44, without
    // padding.
    const std::size_t arrays = 44;
    EXPECT_EQ(At<double>(r, arrays), 100.0);                           // IN[0]
    // Six arrays of 11 doubles lie before z, so z[2] is at 44 + 528 + 16 = 588.
    EXPECT_EQ(At<double>(r, arrays + 8 * 11 * 6 + 8 * 2), 702.0);      // z[2]
    EXPECT_EQ(At<double>(r, arrays + 8 * 11 * 13 + 8 * 10), 1410.0);   // theta_n[10]
    std::size_t tail = arrays + 8 * 11 * 14;
    if (heat) {
      // T is the second of the seven heat arrays, which hold 77 doubles together; the heat step
      // follows them.
      EXPECT_EQ(At<double>(r, tail + 8 * 11), 10.0);  // T[0]
      EXPECT_EQ(At<double>(r, tail + 8 * 77), 120.0);  // the heat step
      tail += 8 * 77 + 8;
    }
    EXPECT_EQ(At<std::int32_t>(r, tail), 3);
    EXPECT_EQ(At<double>(r, tail + 4), 7.0);
    EXPECT_EQ(At<std::int32_t>(r, tail + 12), 12);
    EXPECT_EQ(At<std::int32_t>(r, tail + 16), 7);
    EXPECT_EQ(At<std::int32_t>(r, tail + 20), 1);
    EXPECT_EQ(At<std::int32_t>(r, tail + 24), 2005);
    EXPECT_EQ(At<double>(r, tail + 28), 6.0);
    EXPECT_EQ(At<double>(r, tail + 36), 600.0);
    // The closing fields take 44 bytes and end the record exactly: 1276 + 44 = 1320 without heat,
    // 1900 + 44 = 1944 with it.
    EXPECT_EQ(tail + 44, r.size());

    // A copy: the iteration after the snapshot changes nothing in it.
    const std::vector<unsigned char> before(r.begin(), r.end());
    cell.arrays[13][5] = -1.0;
    cell.heatArrays[1][5] = 99.0;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), snapshot.Record().begin()));
    cell.arrays[13][5] = 1305.0;
    cell.heatArrays[1][5] = 10.0;
  }
}

// The checks after the heat steps; the snapshot temperatures are 10 deg C
// (layers 4 and 6 given 12 and 11 as neighbours of layer 5 below).
TEST(SoilDumpRecords, FlagsAndFileNames) {
  struct Case {
    const char* what;
    double theta5, baseflow, t5;
    int deepestShift;  // added to T[n], which is not tested
    const char* prefix;
  };
  // The pairs enclose each limit: 0.0005 above theta_s passes and 0.002 does not, and a baseflow
  // of 10 passes in either direction. Prefixes of several flags join in the order h_, th_, dgw_.
  const Case cases[] = {
      {"plausible", 0.3, 0.25, 11.0, 0, nullptr},
      {"theta_s + 0.0005", 0.4505, 0.25, 11.0, 0, nullptr},
      {"theta_s + 0.002", 0.452, 0.25, 11.0, 0, "th_"},
      {"theta below -0.001", -0.002, 0.25, 11.0, 0, "th_"},
      {"baseflow exactly 10", 0.3, 10.0, 11.0, 0, nullptr},
      {"baseflow exactly -10", 0.3, -10.0, 11.0, 0, nullptr},
      {"baseflow 10.5 alone", 0.3, 10.5, 11.0, 0, "dgw_"},
      {"water and baseflow", 0.452, -10.5, 11.0, 0, "th_dgw_"},
      {"a new local maximum", 0.3, 0.25, 30.0, 0, "h_"},
      {"a new local minimum", 0.3, 0.25, 9.9, 0, "h_"},
      {"temperature and water", 0.452, 0.25, 30.0, 0, "h_th_"},
      {"above 50 deg C", 0.3, 0.25, 50.5, 0, "h_"},
      {"the deepest layer is not tested", 0.3, 0.25, 11.0, 100, nullptr},
  };
  CellFixture cell;
  // Set before Take, as the snapshot is a copy. Layers 4 to 6 then hold 12, 10 and 11: a new value
  // of 11 lies within them, 30 above and 9.9 below.
  cell.heatArrays[1][4] = 12.0;
  cell.heatArrays[1][6] = 11.0;
  cell.state.heat = &cell.heat;
  Snapshot snapshot;
  snapshot.Take(cell.state, kLayers);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> theta = cell.thetaN;
    theta[5] = c.theta5;
    std::vector<double> t = cell.heatArrays[1];
    t[5] = c.t5;
    t[kLayers] += c.deepestShift;
    const DumpFlags flags = snapshot.Check(theta, cell.thetaS, c.baseflow, t);
    EXPECT_EQ(flags.Any(), c.prefix != nullptr);
    if (c.prefix != nullptr) {
      EXPECT_EQ(FileName(flags, 12, 40, 3, ModelDate{12, 7, 1, 2005}),
                std::string(c.prefix) + "dump_row_12_col_40_substep_3_2005010712.dmp");
    }
  }
  // Without heat transfer the temperature flag is never set.
  cell.state.heat = nullptr;
  // Taken again, because the earlier snapshot still holds the heat part. Now even 80 deg C raises
  // no flag.
  snapshot.Take(cell.state, kLayers);
  std::vector<double> hot(kLayers + 1, 80.0);
  EXPECT_FALSE(snapshot.Check(cell.thetaN, cell.thetaS, 0.0, hot).Any());
}

TEST(SoilDumpRecords, WritesTheRecordWhenACheckFiresAndReplacesAnEarlierFile) {
  test::TempDir dir;
  // The dump goes to the working directory under a relative name. Declared after dir, this object
  // is destroyed before it.
  test::ScopedWorkingDirectory here(dir.Path());
  CellFixture cell;
  Snapshot snapshot;
  snapshot.Take(cell.state, kLayers);
  const ModelDate date{12, 7, 1, 2005};
  EXPECT_FALSE(CheckAndWrite(snapshot, cell.thetaN, cell.thetaS, 0.0, {}, 12, 40, 3, date).Any());
  EXPECT_TRUE(fs::is_empty(dir.Path()));

  std::vector<double> wet = cell.thetaN;
  wet[2] = 0.46;
  EXPECT_TRUE(CheckAndWrite(snapshot, wet, cell.thetaS, 0.0, {}, 12, 40, 3, date).water);
  const fs::path file = dir.Path() / "th_dump_row_12_col_40_substep_3_2005010712.dmp";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 1320u);

  // A later inner step of the same number in the model step: same name.
  cell.state.rootedLayers = 9;
  // The changed first field tells the two records apart: reading 9 at the unchanged size of 1320
  // bytes shows that the file was replaced, not appended to.
  snapshot.Take(cell.state, kLayers);
  CheckAndWrite(snapshot, wet, cell.thetaS, 0.0, {}, 12, 40, 3, date);
  const std::string bytes = test::ReadFile(file.string());
  ASSERT_EQ(bytes.size(), 1320u);
  EXPECT_EQ(At<std::int32_t>(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0), 9);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(SoilDumpRecords, AFileThatCannotBeOpenedIsSkipped) {
  test::TempDir dir;
  fs::create_directory(dir.Path() / "sub");
  test::ScopedWorkingDirectory here(dir.Path() / "sub");
  CellFixture cell;
  Snapshot snapshot;
  snapshot.Take(cell.state, kLayers);
  fs::remove(dir.Path() / "sub");  // the working directory is gone
  DumpFlags flags;
  // A baseflow of 20 exceeds the limit of 10, so a write is attempted; the flag must come back
  // although no file can be opened.
  EXPECT_NO_THROW(flags = CheckAndWrite(snapshot, cell.thetaN, cell.thetaS, 20.0, {}, 1, 1, 1, ModelDate{}));
  EXPECT_TRUE(flags.baseflow);
}

}  // namespace
}  // namespace tavrin::soil_dump
