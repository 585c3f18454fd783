#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/parallel_rows.h"
#include "routing/surface_routing/surface_routing.h"
#include "surface/surface_module_fixture.h"
#include "tables/landuse_entry_builder.h"

// Surface routing on a basin of the test's own: rows x columns cells of
// cs metres, the elevations and the river cells given by the test, one
// land use (cultivation 3 unless set), and a soil double that the test
// drives: before each call it fills directflow (and interflow) itself.

namespace tavrin::test {

struct SurfaceRoutingCase {
  int method = 2;
  double minimum = 1.0;   // [s]
  double maximum = 30.0;  // [s]
  double velocityTolerance = 1e-7;
  int velocityLimit = 100;
  int stepMinutes = 1;
  int subSteps = 1;
  int readControl = 0;
  std::string storageStatistic = "sstor.stat 0\n";
  std::string storageFile = "surfstore";
};

class SurfaceRoutingFixture : public SurfaceModuleFixture {
 protected:
  // zone: the zone code per cell (row-major, nodata allowed); elevation per
  // cell; river cells where river is true.
  void SetUpGrid(int rows, int columns, double cellsize, const std::function<double(int, int)>& zone,
                 const std::function<double(int, int)>& elevation, const std::function<bool(int, int)>& river,
                 double kSt = 66.67, int cultivation = 3) {
    std::vector<int> codes(static_cast<std::size_t>(rows), 1);
    SetUpBasin(rows, columns, codes);
    // A grid this small runs its row loops on the calling thread, as a run
    // of it would; a test that wants the threads lowers the threshold.
    SetRowLoopGridCells(static_cast<long long>(rows) * columns);
    settings_.cellsize = cellsize;
    Matrix& z = *Named("[zone_grid]");
    Matrix& e = *Named("[elevation_model]");
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) {
        z[i][j] = zone(i, j);
        e[i][j] = elevation(i, j);
      }
    }
    landuse_.assign(1, LanduseTableEntry{});
    landuse_.push_back(FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {0.01, 0.01}));
    landuse_[1].SR_cultivation = cultivation;
    landuse_[1].SR_K_ST = kSt;
    landuse_[1].SR_CropDistX = 0.3;
    landuse_[1].SR_CropDistY = 0.3;
    landuse_[1].SR_C_WR = 1.5;
    Grid("landuse1", 1.0);
    Grid("vegetation_coverage_degree1", 0.5);
    Grid("soil_types", 1.0);
    Grid("SurfStorSiltingUp", 0.0);
    direct_ = &Grid("directflow", 0.0);
    inter_ = &Grid("interflow", 0.0);
    Matrix& depth = Grid("river_depth", 0.0);
    Matrix& width = Grid("river_width", 0.0);
    Grid("river_links", 0.0);
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) {
        if (river(i, j)) depth[i][j] = width[i][j] = 1.0;
      }
    }
  }

  std::string Section(const SurfaceRoutingCase& c) const {
    std::ostringstream text;
    text << "[other]\n0\n\n[SurfaceRoutingModel]\n1 flow control parameter for\n"
         << c.stepMinutes << " time interval for\n"
         << c.method << " method for flowpath-calculation\n"
         << "qdsr.stat 0 QDSR\nqisr.stat 0 QISR\nqbsr.stat 0 QBSR\nqgsr.stat 0 QGSR\n"
         << "velocity name of the velocity stack\n0 write code\nfluxes name of the fluxes stack\n0 write code\n"
         << "0.001 A_NL tolerance\n10 A_NL iterations\n"
         << c.velocityTolerance << " velocity tolerance\n"
         << c.velocityLimit << " velocity iterations\n"
         << c.minimum << " minimum sub time step\n"
         << c.maximum << " maximum sub time step\n"
         << "0.001 minimum crop flow depth\n1 concentration factor\n"
         << c.readControl << " read control parameter\n"
         << c.storageStatistic << c.storageFile << " name of the storage content file\n";
    return text.str();
  }

  surfaceroutingclass& Build(const SurfaceRoutingCase& c, int tracerCount = 0) {
    return BuildFromText(Section(c), c.subSteps, tracerCount);
  }

  surfaceroutingclass& BuildFromText(const std::string& text, int subSteps, int tracerCount = 0) {
    WriteControlFile(text);
    model_ = std::make_unique<surfaceroutingclass>(&log_, statistics_, StatisticsTable::kCapacity, settings_, subSteps);
    model_->LinkTracerGrids(tracerCount, tracers_, statistics_, StatisticsTable::kCapacity);
    kelsqd_[1] = kelsqi_[1] = 1e-6;  // [min]: the storages pass their input on at once
    model_->SetQBb(&baseflow_);
    model_->SetKelsqd(&kelsqd_);
    model_->SetKelsqi(&kelsqi_);
    return *model_;
  }

  // Tracer 1 held as an amount, tracer 2 as a concentration (evaporating).
  void AddTracers(int count) {
    tracers_.assign(static_cast<std::size_t>(count) + 1, TracerInfo{});
    for (int t = 1; t <= count; ++t) {
      TracerInfo& info = tracers_[static_cast<std::size_t>(t)];
      info.name = "tr" + std::to_string(t);
      info.statext = "sta";
      info.gridext = "grd";
      info.max_conc = 100.0;
      info.evaporating = t == 2 ? 1 : 0;
      concQD_.push_back(&Grid("_CONC_QD_" + std::to_string(t) + "_", 0.0));
      concQI_.push_back(&Grid("_CONC_QI_" + std::to_string(t) + "_", 0.0));
    }
    baseflow_ = RunoffArrays(count, 1);
  }

  // The soil double of one call: what the call finds in directflow.
  void Call(const std::function<double(int, int)>& directflow, const ModelDate& date = ModelDate{1, 1, 6, 2020}) {
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) (*direct_)[i][j] = directflow(i, j);
    model_->RunTimeStep(date);
  }

  double Storage(int i, int j) { return (*Named("SurfStorSiltingUp"))[i][j]; }

  void TearDown() override {
    if (model_ != nullptr) model_->ReleaseAtModelEnd(0);
    SetRowLoopGridCells(0);
  }

  std::unique_ptr<surfaceroutingclass> model_;
  Matrix* direct_ = nullptr;
  Matrix* inter_ = nullptr;
  std::vector<Matrix*> concQD_{nullptr};
  std::vector<Matrix*> concQI_{nullptr};
  std::vector<TracerInfo> tracers_{TracerInfo{}};
  RunoffArrays baseflow_{0, 1};
  RetentionConstants kelsqd_{1};
  RetentionConstants kelsqi_{1};
};

}  // namespace tavrin::test
