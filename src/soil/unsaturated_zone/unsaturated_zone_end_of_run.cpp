// The unsaturated zone at the end of the run: its storage-content section
// and model-end lines when the run got through its initialisation, then
// the release of everything it holds.

#include <string>

#include "framework/formatted_text.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

void unsatzonmodellklasse::ReleaseAtModelEnd(int routingActive) {
  if (switch_ != 0) {
    if (ready_ != 0) {
      // Routing creates the storage-content file with its own section first.
      WriteStorageContent(routingActive != 0);
      WriteModelEndLines();
    }
    ReleaseTracerArrays();
    if (ready_ != 0) WriteDetailBuffers();
  }
  ReleaseMemory();
}

// The soil water of the control cell and the domain means, weighted as at
// the start of the run.
void unsatzonmodellklasse::WriteModelEndLines() {
  std::string text;
  if (ControlCellLogged()) {
    text += Formatted("(mpi_rank %d) soil water content (control point r=%d c=%d) at model-end: %lf mm\n",
                      instanceNumber_, settings_.controlRow, settings_.controlColumn, ControlCellWater());
  }
  if (instanceNumber_ == 0) {
    const SoilWaterMeans means = MeanSoilWater();
    text += Formatted("mean soil water content for all cells at model-end: %lf m^3/m^2\n",
                      means.unglacierized + means.glacierized);
    text += Formatted(
        "mean soil water content for unglacierized or only partly unglacierized cells at model-end: %lf m^3/m^2\n",
        means.unglacierized);
    text += Formatted("mean soil water content for partly or completely glacierized cells at model-end: %lf m^3/m^2\n",
                      means.glacierized);
  }
  AppendToModelLog(text);
}

}  // namespace tavrin
