#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/memory_handling.h"
#include "framework/tracer_info.h"
#include "routing/reservoirs/reservoir.h"
#include "routing/reservoirs/reservoir_lake.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

// Small synthetic lakes on grids of the test's own: every cell lies in
// subbasin 1 of the zone grid unless the test says otherwise, no cell is a
// lake cell until the test makes it one. Tracer 1 ("chl") is held as an
// amount, tracer 2 ("ntr") evaporates and is held as a concentration. The
// test runs in its own folder, where the lakes write their tables.

namespace tavrin::test {

class LakeFixture : public ::testing::Test {
 protected:
  static constexpr double kNodata = -9999.0;
  static constexpr int kTracers = 2;

  // A grid of rows x columns cells of the size [m].
  void MakeGrid(int rows, int columns, double cellsize) {
    rows_ = rows;
    columns_ = columns;
    cellsize_ = cellsize;
    const auto grid = [&](double value) {
      Matrix m = memory_.matrix(1, rows, 1, columns);
      for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) m[i][j] = value;
      return m;
    };
    codes_ = grid(kNodata);
    ponding_ = grid(0.0);
    maxPonding_ = grid(0.0);
    zones_ = grid(1.0);
    dem_ = grid(0.0);
    transpiration_ = grid(0.0);
    baseflow_ = grid(0.0);
    input_ = grid(0.0);
    qDown_ = memory_.d3_matrix(1, rows, 1, columns, 1);
    tracerStacks_.clear();
    for (int t = 0; t <= kTracers; ++t) tracerStacks_.push_back(memory_.d3_matrix(1, rows, 1, columns, 1));
    tracerInfo_.assign(kTracers + 1, TracerInfo{});
    tracerInfo_[1].name = "chl";
    tracerInfo_[2].name = "ntr";
    tracerInfo_[2].evaporating = 1;
  }

  // Cell (i, j) of lake `code` with its DEM and the lake's top [m a.s.l.].
  void LakeCell(int i, int j, double dem, double top, int code = 1) {
    codes_[i][j] = code;
    dem_[i][j] = dem;
    maxPonding_[i][j] = (top - dem) * 1000.0;
  }

  routing::LakeGrids Grids(bool groundFluxes = true) {
    routing::LakeGrids g;
    g.codes = &codes_;
    g.ponding = &ponding_;
    g.maxPonding = &maxPonding_;
    g.zones = &zones_;
    g.dem = &dem_;
    g.realTranspiration = &transpiration_;
    g.qDown = groundFluxes ? &qDown_ : nullptr;
    g.baseflow = groundFluxes ? &baseflow_ : nullptr;
    g.waterInput = &input_;
    g.tracers = {nullptr};
    for (int t = 1; t <= kTracers; ++t) g.tracers.push_back(&tracerStacks_[static_cast<std::size_t>(t)]);
    return g;
  }

  // Subbasin codes 1 and 2 with the zone indices 1 and 2; the channel's is 1.
  routing::LakeGeometry Geometry() {
    routing::LakeGeometry geometry;
    geometry.rows = rows_;
    geometry.columns = columns_;
    geometry.cellsize = cellsize_;
    geometry.nodata = kNodata;
    geometry.codeToIndex = codeToIndex_;
    geometry.subbasinIndex = 1;
    return geometry;
  }

  // Lake 1 found on the grids, its table written.
  routing::Lake MakeLake(int number = 1, bool groundFluxes = true) {
    routing::Lake lake;
    lake.Link(Grids(groundFluxes), Geometry(), tracerInfo_, kTracers);
    lake.Init(&log_, number, 1);
    return lake;
  }

  // The lake as a reservoir of a channel of the step dt [min]: its block
  // "SP N ...", its rule section, V0 written to the ponding (or, reading
  // stored states, its state taken from the ponding).
  SP_class LakeReservoir(const std::string& block, const std::string& rules, double dt = 1440.0,
                         int readStateMode = 0) {
    dir_.Write("control.txt", "[model]\n1\n" + rules);
    control_.Close();
    EXPECT_TRUE(control_.Open(dir_.File("control.txt")));
    SP_class r;
    routing::ReservoirSettings settings;
    settings.log = &log_;
    settings.tracerInfo = tracerInfo_;
    settings.tracers = kTracers;
    settings.dt = dt;
    settings.outputDirectory = dir_.File("");
    settings.subbasinCode = 1;
    settings.lakeSwitch = 1;
    r.InitReservoir(settings);
    r.SetLakeGrids(Grids(), Geometry());
    routing::DescriptionStream stream(block);
    stream.SkipPast("SP");
    const int number = stream.Integer().value_or(0);
    r.ParseReservoirParams(stream, number);
    r.InitLake();
    r.OpenReservoirOutput();
    r.SetInitialLakeState(readStateMode);
    r.ReadAbstractionRules(control_);
    r.SetInitialRelease(2019, 5, 16, 24);
    return r;
  }

  // The water the ponding of the grid holds [m3].
  double PondedVolume() const {
    double v = 0.0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) v += ponding_[i][j] / 1000.0 * cellsize_ * cellsize_;
    return v;
  }
  // The table level the lake would hold a volume at, written as ponding the
  // way an interpolated level fills the cells: the volume it holds [m3].
  double VolumeAtTableLevel(const routing::Lake& lake, double volume) const {
    const double level = lake.VolumeToLevel(volume);
    double v = 0.0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j)
        if (codes_[i][j] == 1.0 && level > dem_[i][j]) v += (level - dem_[i][j]) * cellsize_ * cellsize_;
    return v;
  }
  double& Tracer(int t, int i, int j) { return tracerStacks_[static_cast<std::size_t>(t)][i][j][0]; }

  std::string Log() const { return console_.str(); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  TempDir dir_;
  ScopedWorkingDirectory cwd_{dir_.Path()};
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  ControlFile control_;
  memory_handling memory_;
  int rows_ = 0, columns_ = 0;
  double cellsize_ = 0.0;
  Matrix codes_, ponding_, maxPonding_, zones_, dem_, transpiration_, baseflow_, input_;
  Matrix3D qDown_;
  std::vector<Matrix3D> tracerStacks_;
  std::vector<TracerInfo> tracerInfo_;
  std::vector<int> codeToIndex_{0, 1, 2};
};

}  // namespace tavrin::test
