#include "meteo/meteo_interpolator.h"

#include <utility>

#include "framework/module_availability.h"

namespace tavrin {

meteointerpol::meteointerpol(DiagnosticLog* log, StatisticsTable&, int, std::string name,
                             const SubModelSettings& settings, int, const RegionTable*, const ModelDate& start)
    : modelobject(log, settings.controlFileName, 0, settings.writeAsciiGrids, settings.writeDoubleGrids,
                  settings.initialStateDirectory, settings.defaultOutputDirectory, settings.partitionTables,
                  settings.spinUp, settings.hrus),
      variableName(std::move(name)),
      current_(start) {
  moduleName_ = "meteointerpol " + variableName;
  EndRunWhenSwitchedOn(log_, moduleName_, 1);
}

void meteointerpol::GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                  std::int64_t& year) const {
  hour = current_.hour;
  day = current_.day;
  month = current_.month;
  year = current_.year;
}

}  // namespace tavrin
