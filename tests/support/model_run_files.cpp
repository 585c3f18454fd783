/*
 * Builds the input of a small model run as text and writes it to a directory. The control file is
 * put together from fixed sections and the caller's fields, and it refers to two grid files by
 * name, which are written beside it on the same 5 x 4 raster. Sections held in fields go in
 * verbatim, so such a field must bring its own header and closing newline.
 */
#include "support/model_run_files.h"

#include <sstream>

namespace tavrin::test {

namespace {

// 5 x 4 cells of 100 m, three zones with nodata corners:
//   1 1 2 2 .
//   1 1 2 2 2
//   3 3 2 2 2
//   . 3 3 2 .
constexpr double kZones[20] = {1, 1, 2, 2, -9999, 1, 1, 2, 2, 2, 3, 3, 2, 2, 2, -9999, 3, 3, 2, -9999};

// Row 0 becomes the first line below the header. A lambda passed here must not capture, since it
// has to convert to a plain function pointer.
std::string AsciiGrid(double (*value)(int row, int column)) {
  std::ostringstream text;
  text << "ncols 5\nnrows 4\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n";
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 5; ++column) text << value(row, column) << ' ';
    text << '\n';
  }
  return text.str();
}

}  // namespace

std::string ModuleSection(const std::string& name, int moduleSwitch, int minutes) {
  return "[" + name + "]\n" + std::to_string(moduleSwitch) + " flow control parameter for " + name + "\n" +
         std::to_string(minutes) + " time interval for " + name + "\n";
}

std::string RunControlFile::SpinUpSection(int spinUpSwitch, int repeatCount) {
  return "[SpinUp]\n" + std::to_string(spinUpSwitch) + " SpinUp\n0 doTemperaturePreSpinUp\n" +
         std::to_string(repeatCount) + " repeatCnt\n1 numGrids\nelevation_model 1000 linear\n";
}

std::string RunControlFile::Text() const {
  std::string text =
      "[output_interval]\n24 hours of the time line\n0 warning\n0 unused\n" + minToIntEnd +
      " min_to_int_end\nWriteAsciiGrids = 1\n\n"
      "[output_list]\n0\n[coordinates]\n47.5\n8.5\n15\n0\n" +
      meteo + "[model_time]\n0\n30\n1\n2001\n0\n10\n2\n2001\n" +
      "[zone_grid]\nzones.asc\n[elevation_model]\ndem.asc\n" + standardGrids + "[variable_grids]\n0\n" +
      "[landuse_table]\n0\n[soil_table]\n0\n" + "[region_transition_distance]\n100\n" +
      "[substance_transport]\n0 number of tracers in substance transport\n" +
      "[RegionalSuperposition]\n0 flow control parameter for RegionalSuperposition\n1440 time interval for\n" +
      "[precipitation_correction]\n0 do_it fuer\n0 Grenztemperatur fuer\n1 Konstante Regen fuer\n"
      "0 Anstieg Regen fuer\n1 Konstante Schnee fuer\n0 Anstieg Schnee fuer\n" +
      "[radiation_correction]\n" + radiationSwitch + " flow control parameter for radiation_correction\n" +
      "1440 time interval for radiation_correction\n";
  // Each of these sections gets switch 0 except the one whose name equals switchedOnModule:
  // "irrigation" yields "1 flow control parameter for irrigation". A name not in this list, such
  // as radiation_correction, switches nothing on.
  for (const char* module :
       {"evapotranspiration", "snow_model", "interception_model", "SiltingUpModel", "unsatzon_model",
        "SurfaceRoutingModel", "irrigation", "groundwater_flow", "routing_model"}) {
    text += ModuleSection(module, switchedOnModule == module ? 1 : 0);
  }
  return text + spinUp + extra;
}

void WriteRunFiles(const TempDir& dir, const RunControlFile& control, const std::string& name) {
  // Cells are stored row by row: row 1, column 4 reads index 9, which is zone 2.
  dir.Write("zones.asc", AsciiGrid([](int row, int column) { return kZones[row * 5 + column]; }));
  // A valley rising by 100 m per cell to the east.
  dir.Write("dem.asc", AsciiGrid([](int, int column) { return 100.0 * (column + 1); }));
  dir.Write(name, control.Text());
}

}  // namespace tavrin::test
