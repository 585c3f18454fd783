#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/model_date.h"

// Cell dump files of "-dumpmode": the complete working state of a soil
// column at the start of an inner water step, kept as a snapshot and
// written to a binary file of its own when the cell looks implausible
// after the step. Pure record writers: the column computation gathers the
// state and decides nothing here but the checks.
//
// A record is written field by field in the host's byte order, without a
// header or padding (int32 and 8-byte doubles): n_r, mean suction, surface
// input, baseflow, real_transpiration 0..N, the layer arrays IN, EX, psi_o,
// theta_o, theta_m, h, z, q, L, theta_s, dz, theta_p, theta_r, theta_n
// (0..n each), with heat transfer the liquid fraction, temperatures,
// conductivity, latent term, heat capacity, heat fluxes, working
// temperatures (0..n each) and the heat step, then the soil type, landuse
// 1..N, hour, day, month, year, the inner step count W and the inner step
// length: 16 N + 72 + 112 (n + 1) bytes, 56 (n + 1) + 8 more with heat.

namespace tavrin::soil_dump {

// The heat state of the column (each array 0..n).
struct HeatState {
  std::span<const double> liquid;
  std::span<const double> temperature;
  std::span<const double> conductivity;
  std::span<const double> latent;
  std::span<const double> capacity;
  std::span<const double> flux;
  std::span<const double> working;
  double heatStep = 0.0;  // [s]
};

// What the water iteration of an inner step starts from. Layer arrays have
// n + 1 elements (element 0 as the column holds it).
struct ColumnState {
  int rootedLayers = 0;                         // n_r of the last ExtractTranspiration
  double meanSuction = 0.0;                     // of the last ComputeHydraulicHeads [m]
  double surfaceInput = 0.0;                    // q0 of the iteration [m/s]
  double baseflow = 0.0;                        // the cell's baseflow
  std::span<const double> realTranspiration;    // k = 0..N
  std::span<const double> IN, EX, psi_o, theta_o, theta_m, h, z, q, L, theta_s, dz, theta_p, theta_r, theta_n;
  const HeatState* heat = nullptr;              // null without heat transfer
  int soilType = 0;
  std::span<const double> landuse;              // codes of k = 1..N
  ModelDate date;                               // of the model step
  double innerSteps = 0.0;                      // W
  double innerStepLength = 0.0;                 // dt [s]
};

// Bytes of one record: n layers, N land-use layers.
std::size_t RecordBytes(int layers, int landuseLayers, bool heat);

// Why a cell is dumped.
struct DumpFlags {
  bool temperature = false;  // a layer 1..n-1 beyond +-50 deg C or a new local extreme against the snapshot
  bool water = false;        // a layer 1..n below -0.001 or above theta_s + 0.001
  bool baseflow = false;     // baseflow below -10 or above 10
  bool Any() const { return temperature || water || baseflow; }
};

// The snapshot of one thread, reused from cell to cell and step to step
// (its buffers grow to the largest record once).
class Snapshot {
 public:
  // Copies the state into the record (step 1 of the dump).
  void Take(const ColumnState& state, int layers);

  // Checks after the heat steps, with the cell's current water contents,
  // saturated contents, baseflow and (with heat) temperatures, 0..n each.
  DumpFlags Check(std::span<const double> theta_n, std::span<const double> theta_s, double baseflow,
                  std::span<const double> temperature) const;

  std::span<const unsigned char> Record() const { return record_; }
  std::span<const double> SnapshotTemperatures() const { return temperatures_; }

 private:
  std::vector<unsigned char> record_;
  std::vector<double> temperatures_;  // field 21, empty without heat
  int layers_ = 0;
};

// "h_", "th_", "dgw_" for the set flags, then
// "dump_row_<r>_col_<c>_substep_<i>_<yyyy><mm><dd><hh>.dmp".
std::string FileName(const DumpFlags& flags, int row, int column, int innerStep, const ModelDate& date);

// The checks of the snapshot and, when one fires, the file in the working
// directory (a file that cannot be opened or written is skipped without a
// word). Returns the flags.
DumpFlags CheckAndWrite(const Snapshot& snapshot, std::span<const double> theta_n, std::span<const double> theta_s,
                        double baseflow, std::span<const double> temperature, int row, int column, int innerStep,
                        const ModelDate& date);

}  // namespace tavrin::soil_dump
