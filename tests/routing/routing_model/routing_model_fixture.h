#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/zone_table.h"
#include "routing/routing_model/routing_model.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

// The routing model on subbasins of the test's own (codes and area shares
// of a model area), built from a [routing_model] section of the test's own
// with its descriptions, and the arrays other modules hand over.

namespace tavrin::test {

// A reach that passes its input through within the step: storage constants
// of 0.01 h and 10 m length (kh, kv, B, Bv, T, M, Mv, I, L, AE).
inline std::string PassThrough(double area) {
  std::ostringstream s;
  s << " kh=0.01 kv=0.01 B=10 Bv=10 T=100 M=30 Mv=30 I=0.001 L=10 AE=" << area;
  return s.str();
}

// A reach of a storage constant kh = kv and the length [m].
inline std::string Reach(double kh, double length, double area) {
  std::ostringstream s;
  s << " kh=" << kh << " kv=" << kh << " B=10 Bv=10 T=100 M=30 Mv=30 I=0.001 L=" << length << " AE=" << area;
  return s.str();
}

struct RoutingSection {
  int switchValue = 1;
  double minutes = 60.0;
  std::string tableLine = "1 10000 20 1";  // q_min, q_max, intervals, sub-intervals
  std::string descriptors = "0";           // the count and the pairs, as written
  std::string descriptions;                // lines, each ending with "\n"
  std::string end = "end of the routing descriptions\n";
  int unit = 1;
  std::string lakeSection;  // written when not empty
  int statisticsCode = 2001;
  int rsquareOffset = 0;

  std::string Text() const {
    std::ostringstream s;
    s << "[routing_model]\n"
      << switchValue << " flow control parameter for routing_model\n"
      << minutes << " time interval for routing_model\n"
      << tableLine << " min/max specific discharge, intervals, sub-intervals\n"
      << "q.stat " << statisticsCode << " name of the Qstatfiles for routing_model\n"
      << "obs.txt name of the observed discharge file for routing_model\n"
      << descriptors << " number column descriptors for routing_model\n"
      << rsquareOffset << " Zeitoffset fuer Beginn der R-square-Berechnung fuer routing_model\n"
      << descriptions << end << "\n"
      << "[output_interval]\n24 hours\n0 warning\n"
      << unit << " routed discharge unit\n0 min_to_int_end\n\n"
      << lakeSection;
    return s.str();
  }
};

class RoutingModelFixture : public ::testing::Test {
 protected:
  static constexpr double kNodata = -9999.0;

  // Subbasins with the codes and shares of a model of the area [km2].
  void SetUpSubbasins(const std::vector<int>& codes, const std::vector<double>& shares, double area) {
    zones_ = ZoneTable{};
    zones_.zoneCount = static_cast<int>(codes.size());
    zones_.largestCode = 0;
    for (int c : codes) zones_.largestCode = std::max(zones_.largestCode, c);
    zones_.entries.assign(codes.size() + 1, ZoneEntry{});
    zones_.entries[0].areaFraction = area;
    zones_.codeToPosition.assign(static_cast<std::size_t>(zones_.largestCode) + 1, 0);
    for (std::size_t z = 0; z < codes.size(); ++z) {
      zones_.entries[z + 1].code = codes[z];
      zones_.entries[z + 1].areaFraction = shares[z];
      zones_.entries[z + 1].weightSum = zones_.entries[z + 1].secondWeightSum = 1.0;
      zones_.codeToPosition[static_cast<std::size_t>(codes[z])] = static_cast<int>(z + 1);
    }
    const int columns = static_cast<int>(codes.size());
    zones_.rowSpans.assign(2, RowSpan{1, columns});
    zones_.rowSpans[0] = RowSpan{};
    registry_ = GridRegistry{};
    grids_.clear();
    settings_ = SettingsOfTestGrid(1, columns, 100.0, kNodata, zones_, registry_, dir_.File("run.ctl_0.$$$"));
    settings_.defaultOutputDirectory = dir_.File("");
    settings_.initialStateDirectory = dir_.File("");
    settings_.endDate = ModelDate{0, 1, 1, 2001};  // routing receives the start date here
    Matrix& zoneGrid = Grid("[zone_grid]", 0.0);
    for (int j = 1; j <= columns; ++j) zoneGrid[1][j] = codes[static_cast<std::size_t>(j - 1)];
  }

  Matrix& Grid(const std::string& name, double value) {
    return RegisterFilledTestGrid(registry_, memory_, grids_, 1, zones_.zoneCount, name, value);
  }

  void Write(const RoutingSection& section) { dir_.Write("run.ctl_0.$$$", "[other]\n0\n\n" + section.Text()); }

  std::unique_ptr<abflussmodellklasse> Build(int readStateMode = 0, int tracers = 0) {
    // The model works in the test's folder, where it writes its table files.
    cwd_.emplace(dir_.Path());
    tracerInfo_.assign(static_cast<std::size_t>(tracers) + 1, TracerInfo{});
    for (int t = 1; t <= tracers; ++t) {
      tracerInfo_[static_cast<std::size_t>(t)].name = "chl";
      tracerInfo_[static_cast<std::size_t>(t)].statext = "sta";
      tracerInfo_[static_cast<std::size_t>(t)].statcode = 2001;
    }
    return std::make_unique<abflussmodellklasse>(&log_, statistics_, 200, settings_, tracers,
                                                 std::span<const TracerInfo>(tracerInfo_), readStateMode);
  }

  // The code that building ends with, 0 when it builds.
  int BuildCode(int readStateMode = 0) {
    return ErrorCodeOf([&] { Build(readStateMode); });
  }

  // A built model with the runoff arrays handed over and its set-up done.
  std::unique_ptr<abflussmodellklasse> BuildAndSetUp(const std::vector<double>& runoff, int readStateMode = 0) {
    auto model = Build(readStateMode);
    SetRunoff(runoff);
    model->SetQg(&runoff_);
    model->CheckConnections();
    return model;
  }

  // Runoff of subbasins 1..n (element 0 unused) [mm per step].
  void SetRunoff(const std::vector<double>& runoff) {
    runoff_ = RunoffArrays(0, zones_.zoneCount);
    for (std::size_t i = 1; i < runoff.size(); ++i) runoff_.Water()[i] = runoff[i];
  }

  std::string Log() const { return console_.str(); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  ZoneTable zones_;
  GridRegistry registry_;
  memory_handling memory_;
  std::deque<Matrix> grids_;
  SubModelSettings settings_;
  StatisticsTable statistics_{};
  std::vector<TracerInfo> tracerInfo_;
  RunoffArrays runoff_{0, 0};
  std::optional<ScopedWorkingDirectory> cwd_;
};

}  // namespace tavrin::test
