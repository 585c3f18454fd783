// The section reader of the groundwater model.

#include "soil/groundwater/groundwater_settings.h"

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/string_helpers.h"
#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

namespace {
constexpr double kLargestRelaxationFactor = 2.0;
constexpr int kOwnGridsPerLayer = 11;  // heads, start heads and the nine working grids
constexpr int kMostLayers = GridRegistry::kLastRecord / (kOwnGridsPerLayer + 6);
}  // namespace

std::string StartHeadFileName(std::string_view headsFile) { return InsertBeforeExtension(headsFile, "_old"); }

void gwflowclass::ReadSection() {
  GroundwaterSettings& s = settings_;
  std::string rest;
  ReadValue(controlFile_, s.method, "method in ", rest);
  ReadValue(controlFile_, s.maxiter, "maxiter in ", rest);
  ReadValue(controlFile_, s.maxerrorAllowed, "maxerror_allowed in ", rest);
  ReadValue(controlFile_, s.alpha, "alpha in ", rest);
  // The time weight lies between the old heads (0) and the new ones (1).
  if (!(s.alpha >= 0.0 && s.alpha <= 1.0)) RefuseValue("alpha in ", "alpha must lie within 0 and 1", s.alpha);
  ReadValue(controlFile_, s.sorParameter, "sor-parameter in ", rest);
  s.adaptive = s.sorParameter <= 0.0;
  // Over-relaxation converges only for factors below 2; beyond, every sweep
  // overshoots further and the heads and substances diverge.
  if (!(s.sorParameter < kLargestRelaxationFactor)) {
    RefuseValue("sor-parameter in ", "a fixed sor-parameter must lie below 2", s.sorParameter);
  }
  ReadValue(controlFile_, s.gridReadParameter, "grid read parameter in ", rest);
  ReadValue(controlFile_, s.layers, "number of layers in ", rest);
  // Every layer set is indexed 1..L: a count below 1 has no layer to model.
  if (s.layers < 1) ControlFileError("number of layers in ", moduleName_);
  // Every layer registers its own grids beside its six input grids, so
  // more layers than the registry can hold can never be set up.
  if (s.layers > kMostLayers) {
    RefuseValue("number of layers in ",
                "the registry holds the grids of at most " + std::to_string(kMostLayers) + " layers", s.layers);
  }
  ReadTwoValues(controlFile_, s.controlRow, s.controlColumn, "control_row/column for control point fluxes in ", rest);
  ReadValue(controlFile_, s.controlPointFile, "name of the control point file  ", rest);
  MakePath(outputDirectory_, s.controlPointFile);
  CheckControlPoint();
  ReadPondFlag();
  s.files.assign(static_cast<std::size_t>(s.layers) + 1, GroundwaterLayerFiles{});
  for (int n = 1; n <= s.layers; ++n) {
    GroundwaterLayerFiles& f = s.files[static_cast<std::size_t>(n)];
    ReadValue(controlFile_, f.heads, "name of grid with hydraulic heads in ", rest);
    ReadValue(controlFile_, f.headsWriteCode, "Writegrid (hydraulic heads) in ", rest);
    ReadValue(controlFile_, f.flowsX, "name of grid with x-transmissivities in ", rest);
    ReadValue(controlFile_, f.flowsXWriteCode, "Writegrid x-transmissivities in ", rest);
    ReadValue(controlFile_, f.flowsY, "name of grid with y-transmissivities in ", rest);
    ReadValue(controlFile_, f.flowsYWriteCode, "Writegrid y-transmissivities in ", rest);
    ReadValue(controlFile_, f.balances, "name of grid with balances in ", rest);
    ReadValue(controlFile_, f.balancesWriteCode, "Writegrid balances in ", rest);
    f.startHeads = StartHeadFileName(f.heads);
  }
  controlFile_.Close();
}

template <class Value>
void gwflowclass::RefuseValue(std::string_view label, std::string_view rule, Value value) {
  if (log_ != nullptr) *log_ << "FATAL: " << moduleName_ << ": " << rule << " (here " << value << ")" << kEndEntry;
  ControlFileError(label, moduleName_);
}

void gwflowclass::CheckControlPoint() {
  const int row = settings_.controlRow;
  const int column = settings_.controlColumn;
  if (row > nrows_) {
    FailWith(log_, error_code::kGroundwaterControlRow, "FATAL: in modul ", moduleName_, "\nrow index (", row,
             ") for output-cell must be between ", 1, " and ", nrows_, " \n");
  }
  if (row < 1) return;
  const RowSpan span = SpanOfRow(row);
  if (column < span.first || column > span.last) {
    FailWith(log_, error_code::kGroundwaterControlColumn, "FATAL: in modul ", moduleName_, ":\n", "column index (",
             column, ") for output-cell must be between ", 1, " and ", ncols_, " \n",
             "all other cells in this row are nodata!\n");
  }
}

// The first character of the line decides; any other than '1' or '0' leaves
// the line to the layers.
void gwflowclass::ReadPondFlag() {
  const int first = controlFile_.PeekCharacter();
  if (first == '1') {
    controlFile_.ReadRestOfLine();
    settings_.pondFlag = 1;
    pondPresent_ = FindGrid("ponding_storage") != 0;
    if (log_ == nullptr) return;
    if (pondPresent_) {
      *log_ << "INFO: in modul " << moduleName_ << ": Use-Pond-Flag is " << 1
            << "\n POND-Grid was found --> PONDs will be used in GW-Model" << kEndEntry;
    } else {
      *log_ << "INFO: in modul " << moduleName_ << ": Use-Pond-Flag is " << 1
            << "\n POND-Grid was not found --> no PONDs will be used in GW-Model" << kEndEntry;
    }
    return;
  }
  settings_.pondFlag = 0;
  if (first == '0') {
    controlFile_.ReadRestOfLine();
    if (log_ != nullptr) {
      *log_ << "INFO: in modul " << moduleName_ << ": Use-Pond-Flag is " << 0
            << "; --> no PONDs will be used in GW-Model" << kEndEntry;
    }
    return;
  }
  if (log_ != nullptr) {
    *log_ << "INFO: in modul " << moduleName_ << ": no POND-Grid will be used because Use-Pond-Flag is not present"
          << kEndEntry;
  }
}

}  // namespace tavrin
