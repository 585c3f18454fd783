#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/matrix.h"

// The table of named grids that all model objects share. A module that
// produces a grid registers it under an internal name; every other module
// finds it by that name only. Each record also carries the grid's output
// settings (its write code) and the accumulators of the period, extreme
// and vegetation-period outputs.

namespace tavrin {

class zonalstatistic;
struct ZoneEntry;
struct ZoneTable;

// The digits of a write code.
struct WriteCode {
  int outputMode = 0;            // units digit: when the current grid is written
  int periodCode = 0;            // tens digit: period sums or means
  bool keepMinimum = false;      // hundreds digit 1 or 3
  bool keepMaximum = false;      // hundreds digit 2 or 3
  int vegetationPeriodCode = 0;  // thousands digit: vegetation-period sum or mean
};

// Digits above the thousands are ignored.
WriteCode DecodeWriteCode(int code);

struct GridRecord {
  Matrix* grid = nullptr;     // owned by the registering object
  Matrix periodSums;          // sums for the period outputs
  Matrix minimum;             // running minimum
  Matrix maximum;             // running maximum
  Matrix3D* stack = nullptr;  // owned by the registering object
  int levelCount = 1;

  std::string fileName;
  std::string periodOutputName;
  std::string minimumOutputName;
  std::string maximumOutputName;
  std::string internalName;  // the lookup key; empty marks a free record

  int outputMode = 0;
  int periodCode = 0;
  int minimumFlag = 0;
  int maximumFlag = 0;
  int extremesStarted = 0;       // 0 until the first output initialised the extremes
  int fillCode = 0;              // fill mode for reading standard and variable grids
  int keepGrid = 0;              // grid output does not refresh the grid from stack level 1
  double outputCallCount = 1.0;  // grid-output calls since the last period output

  int vegetationPeriodCode = 0;
  Matrix vegetationPeriodSums;
  std::string vegetationPeriodOutputName;
  int vegetationPeriodEnd = 0;
  int vegetationPeriodStart = 0;
  const Matrix* vegetationStart = nullptr;  // looked up on first use by grid output
  const Matrix* vegetationStop = nullptr;
  const Matrix* vegetationDuration = nullptr;

  // Periodic reload of standard grids.
  int reloadCycle = -1;
  int cycleCounter = -1;
  int reloadStep = 0;
  int stepCounter = 0;
  int lastUnitValue = 0;
  int reloadStartValue = 0;
  std::string reloadUnit;
  std::string reloadFileName;
  bool persistent = true;
  bool reloadActive = false;
  Matrix initialGrid;
  int persistSteps = 0;
  int reloadAge = 0;

  double defaultValue = 0.0;  // fill value for reading standard grids
  std::string outputName;     // base of the current-grid outputs
  int statisticCode = 0;
  std::string statisticFileName;
  ZoneEntry* statZones = nullptr;
  zonalstatistic* gridStatistic = nullptr;
  const Matrix* statisticZoneGrid = nullptr;  // not owned
  const ZoneTable* statisticZones = nullptr;  // not owned
  int readCode = 1;
  int outputNameOwned = 0;  // 1 when RegisterGrid made the output name

  std::int64_t subStepCounter = 0;  // dated outputs already written for the last date and hour
  std::int64_t lastDatedYear = 0;
  std::int64_t lastDatedMonth = 0;
  std::int64_t lastDatedDay = 0;
  std::int64_t lastDatedHour = 0;

  bool IsNamed() const { return !internalName.empty(); }
  // The record as a zeroed allocation leaves it, before the presets.
  static GridRecord Zeroed();
};

// Records 0..1000: record 0 stays unused, records 1..999 hold grids, filled
// contiguously from 1 (the zone grid first, then the elevation model); a
// search for a free record that reaches 1000 ends the run.
class GridRegistry {
 public:
  static constexpr int kLastRecord = 1000;
  static constexpr int kLastUsableRecord = 999;
  static constexpr std::size_t kMaxInternalNameLength = 100;
  static constexpr int kZoneGridRecord = 1;
  static constexpr int kElevationModelRecord = 2;

  GridRegistry();

  GridRecord& operator[](int index) { return records_[static_cast<std::size_t>(index)]; }
  const GridRecord& operator[](int index) const { return records_[static_cast<std::size_t>(index)]; }

  // The first record among 1..999 without an internal name, or 1000.
  int FirstFreeRecord() const;

 private:
  std::vector<GridRecord> records_;
};

}  // namespace tavrin
