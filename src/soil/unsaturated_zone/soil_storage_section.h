#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/flow_time_zone_section.h"
#include "framework/flow_time_zones.h"
#include "framework/text_numbers.h"
#include "soil/unsaturated_zone/unsaturated_zone_settings.h"

// The "[unsatzon_model]" section of the storage-content file: the runoff
// still travelling through the flow-time zones of direct runoff and
// interflow and the outflows of their linear storages, per substance
// i = 0..T and subbasin j = 1..n, behind the per-subbasin parameters of the
// control file, which a warm start must repeat:
//   [unsatzon_model]
//   <n> (number of subasins)
//   <code>\t ... (code)
//   <kelsqd [min]> ... (kelsqd in min)          and likewise kelsqi, drainage
//                                               density, 1/kelsqlat, Q0, SR_Anteil
//   <T> (number of tracers)
//   <i> (0=runoff, 1...9 = tracers)             per substance
//   <j> <maxzeit> (zone <j> and maxzeit)        per subbasin
//   <n sx zonenwert rel RelCellSum> (zoneFZT_QD...)   per zone 1..maxzeit,
//   <n sx zonenwert rel RelCellSum> (zoneFZT_QI...)   QD then QI
//   <QDd> (QDd[i][j])
//   <QIi> (QIi[i][j])
//   <empty line>
// Reals are printed with "%g" (six significant digits), so a warm start
// continues from rounded values.

namespace tavrin::soil {

std::string StorageSectionText(const SubbasinParameters& parameters, const FlowTimeZones& zones);

// A count, code or parameter of the file that differs from the run, or a
// value that cannot be read (stored shows the text found).
using tavrin::StorageMismatch;
// A substance still held by a zone or a storage that the file gives below 0.
using tavrin::StorageNegative;

enum class SectionSearch { kFound, kNotFound };

struct StorageSectionResult {
  SectionSearch search = SectionSearch::kNotFound;
  std::optional<StorageMismatch> mismatch;
  std::optional<StorageNegative> negative;  // the reading stopped at it
};

// True when a stored parameter differs from the control file's: by more
// than a relative 1e-5 of the stored value, or, for a stored 0, at all.
bool StorageValueDiffers(double stored, double control);

// Reads the next number of the cursor and compares it with the control
// value; a number that cannot be read (or is not finite) is a mismatch.
std::optional<StorageMismatch> ReadStorageValue(text::TextCursor& cursor, double control, std::string_view label);

// Finds the first line that contains "unsatzon_model", checks the counts,
// codes and parameters against the run (the zone counts against
// zones.maxzeit, the substance count against zones' substances) and takes
// over the zone records and storage outflows. The first mismatch, or the
// first substance amount below 0, ends the reading; the records read before
// it are already replaced.
StorageSectionResult ReadStorageSection(std::string_view fileText, const SubbasinParameters& parameters,
                                        FlowTimeZones& zones);

}  // namespace tavrin::soil
