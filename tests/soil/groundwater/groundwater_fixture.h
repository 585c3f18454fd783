#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/parallel_rows.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/zone_table.h"
#include "soil/groundwater/groundwater_flow.h"
#include "support/temp_dir.h"
#include "tables/soil_table_entry.h"

// A small basin for the groundwater model: the zone grid, the elevation,
// fakes of the grids the soil registers (groundwater_distance,
// groundwater_recharge, soil_types, baseflow), the aquifer grids of every
// layer, a soil table with one soil type, and a [groundwater_flow] section
// of the test's own.

namespace tavrin::test {

// The section after the switch and the time step.
struct GroundwaterSection {
  int switchValue = 1;
  double minutes = 60.0;
  int maxiter = 1000;
  double maxerror = 1e-9;
  double alpha = 1.0;
  double sor = 1.0;
  int gridRead = 0;
  int layers = 1;
  int writtenLayers = -1;  // the layers whose lines are written; -1: all
  int controlRow = 0;
  int controlColumn = 0;
  std::string controlFile = "control.txt";
  std::string pondLine = "0 Use-Pond-Flag\n";  // empty: no pond-flag line
  std::vector<std::string> headFiles;          // per layer; default "heads_<n>.asc"
  int headsWriteCode = 0;

  std::string Text() const {
    std::ostringstream s;
    s.precision(17);
    s << "[groundwater_flow]\n"
      << switchValue << " flow control parameter for groundwater_flow\n"
      << minutes << " time interval for groundwater_flow\n"
      << "0 method in groundwater_flow\n"
      << maxiter << " maxiter in groundwater_flow\n"
      << maxerror << " maxerror_allowed in groundwater_flow\n"
      << alpha << " alpha in groundwater_flow\n"
      << sor << " sor-parameter in groundwater_flow\n"
      << gridRead << " grid read parameter in groundwater_flow\n"
      << layers << " number of layers in groundwater_flow\n"
      << controlRow << " " << controlColumn << " control_row/column for control point fluxes in groundwater_flow\n"
      << controlFile << " name of the control point file  groundwater_flow\n"
      << pondLine;
    for (int n = 1; n <= (writtenLayers < 0 ? layers : writtenLayers); ++n) {
      const std::string heads =
          static_cast<std::size_t>(n) <= headFiles.size() ? headFiles[n - 1] : "heads_" + std::to_string(n) + ".asc";
      s << heads << " name of grid with hydraulic heads in groundwater_flow\n"
        << headsWriteCode << " Writegrid (hydraulic heads) in groundwater_flow\n"
        << "qx_" << n << ".asc name of grid with x-transmissivities in groundwater_flow\n"
        << "0 Writegrid x-transmissivities in groundwater_flow\n"
        << "qy_" << n << ".asc name of grid with y-transmissivities in groundwater_flow\n"
        << "0 Writegrid y-transmissivities in groundwater_flow\n"
        << "bal_" << n << ".asc name of grid with balances in groundwater_flow\n"
        << "0 Writegrid balances in groundwater_flow\n";
    }
    return s.str();
  }
};

// The aquifer grids of one layer, uniform.
struct AquiferLayer {
  double thickness = 10.0;     // [m]; layer 1: only marks the cells
  double conductivity = 1e-4;  // kx = ky [m/s]
  double storage = 1e-4;       // [-]
  double leakage = 0.0;        // to the layer below [1/s]
};

class GroundwaterFixture : public ::testing::Test {
 protected:
  static constexpr double kNodata = -9999.0;

  void SetUp() override { threshold_ = FewestCellsForThreads(); }
  void TearDown() override {
    SetRowLoopGridCells(0);
    SetFewestCellsForThreads(threshold_);
    omp_set_num_threads(omp_get_num_procs());
  }

  // A basin of rows x columns cells of the size; zone(row, column) gives
  // the zone code (kNodata outside the domain).
  void SetUpBasin(
      int rows, int columns, double cellsize,
      const std::function<double(int, int)>& zone = [](int, int) { return 1.0; }) {
    rows_ = rows;
    columns_ = columns;
    std::vector<int> codes;
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) {
        const double z = zone(i, j);
        if (z != kNodata && std::find(codes.begin(), codes.end(), static_cast<int>(z)) == codes.end()) {
          codes.push_back(static_cast<int>(z));
        }
      }
    }
    std::sort(codes.begin(), codes.end());
    zones_.zoneCount = static_cast<int>(codes.size());
    zones_.largestCode = codes.empty() ? 0 : codes.back();
    zones_.entries.assign(codes.size() + 1, ZoneEntry{});
    zones_.codeToPosition.assign(static_cast<std::size_t>(zones_.largestCode) + 1, 0);
    for (std::size_t z = 0; z < codes.size(); ++z) {
      zones_.entries[z + 1].code = codes[z];
      zones_.entries[z + 1].areaFraction = 1.0 / static_cast<double>(codes.size());
      zones_.codeToPosition[static_cast<std::size_t>(codes[z])] = static_cast<int>(z + 1);
    }
    zones_.rowSpans.assign(static_cast<std::size_t>(rows) + 1, RowSpan{1, columns});
    zones_.rowSpans[0] = RowSpan{};
    settings_ = SettingsOfTestGrid(rows, columns, cellsize, kNodata, zones_, registry_, dir_.File("run.ctl_0.$$$"));
    settings_.soilTable = &soils_;
    settings_.defaultOutputDirectory = dir_.File("");
    settings_.initialStateDirectory = dir_.File("");
    Matrix& zoneGrid = Grid("[zone_grid]", 0.0);
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= columns; ++j) zoneGrid[i][j] = zone(i, j);
    // One soil type whose profile is soilDepth deep in two layers.
    soils_.clear();
    soils_.emplace_back(0);
    soils_[0].code = 1;
    soils_.emplace_back(1);
    soils_[1].LayerCount = 2;
    soils_[1].thickness = {0.0, soilDepth_ / 2.0, soilDepth_ / 2.0};
  }

  // The grids of the soil and the surface: E, D, recharge, soil type 1, baseflow.
  void RegisterSoilGrids(double elevation, double distance) {
    elevation_ = &Grid("[elevation_model]", elevation);
    distance_ = &Grid("groundwater_distance", distance);
    Grid("groundwater_recharge", 0.0);
    soilTypes_ = &Grid("soil_types", 1.0);
    baseflow_ = &Grid("baseflow", 0.0);
  }

  // The input grids of layer n, uniform; the fixed heads and fluxes nodata.
  void RegisterLayer(int n, const AquiferLayer& layer, bool withLeakage) {
    const std::string k = std::to_string(n);
    Grid("aquifer_thickness_" + k, layer.thickness);
    Grid("gw_k_x_" + k, layer.conductivity);
    Grid("gw_k_y_" + k, layer.conductivity);
    Grid("gw_storage_coeff_" + k, layer.storage);
    Grid("gw_boundary_fix_h_" + k, kNodata);
    Grid("gw_boundary_fix_q_" + k, kNodata);
    if (withLeakage) Grid("gw_kolmation_" + k, layer.leakage);
  }

  // Registers every grid of a model of the layers (leakage grids between them).
  void RegisterLayers(const std::vector<AquiferLayer>& layers) {
    for (std::size_t n = 0; n < layers.size(); ++n) {
      RegisterLayer(static_cast<int>(n) + 1, layers[n], n + 1 < layers.size());
    }
  }

  // A grid of the test registered under the name, every cell at value.
  Matrix& Grid(const std::string& name, double value) {
    return RegisterFilledTestGrid(registry_, memory_, grids_, rows_, columns_, name, value);
  }

  Matrix* Named(const std::string& name) { return NamedTestGrid(registry_, name); }

  void WriteSection(const GroundwaterSection& section, const std::string& extra = "") {
    dir_.Write("run.ctl_0.$$$", "[other]\n0\n\n" + section.Text() + extra);
  }

  std::unique_ptr<gwflowclass> Build(int subSteps = 1) {
    return std::make_unique<gwflowclass>(&log_, statistics_, 200, settings_, nullptr, subSteps);
  }

  // The code that building the model ends with, 0 when it builds.
  int BuildCode(int subSteps = 1) {
    try {
      Build(subSteps);
    } catch (const ModelError& error) {
      return error.code;
    }
    return 0;
  }

  void RunSubSteps(gwflowclass& model, int count) {
    for (int k = 0; k < count; ++k) model.RunTimeStep(date_);
  }

  std::string Log() const { return console_.str(); }
  // Whether the console shows the entry (which it shows without its level
  // prefix).
  bool Logged(std::string entry) const {
    for (const char* prefix : {"FATAL: ", "INFO: ", "WARNING: "}) {
      if (entry.rfind(prefix, 0) == 0) entry.erase(0, std::string(prefix).size());
    }
    return console_.str().find(entry) != std::string::npos;
  }

  double soilDepth_ = 2.0;  // [m]
  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridRegistry registry_;
  ZoneTable zones_;
  SubModelSettings settings_;
  StatisticsTable statistics_{};
  memory_handling memory_;
  std::deque<Matrix> grids_;
  std::vector<SoilTableEntry> soils_;
  Matrix* elevation_ = nullptr;
  Matrix* distance_ = nullptr;
  Matrix* soilTypes_ = nullptr;
  Matrix* baseflow_ = nullptr;
  ModelDate date_{1, 1, 1, 2001};
  int rows_ = 0;
  int columns_ = 0;
  long long threshold_ = 0;
};

}  // namespace tavrin::test
