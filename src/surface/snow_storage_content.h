#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/flow_time_zone_section.h"

// The "[snow_model]" section of the storage-content file: the outflows of
// the three linear storages of glacier runoff per subbasin.
//   [snow_model]
//   <n> (number of subasins)
//   <i>\t<Qice>(TG code and Qice_slr value)      three lines per subbasin i = 1..n
//   <i>\t<Qfirn>(TG code and Qfirn_slr value)
//   <i>\t<Qsnow>(TG code and Qsnow_slr value)
//   <empty line>
// Values are written with six decimals; without a glacier model every value
// is 0.

namespace tavrin::snow {

struct GlacierRunoffStorages {
  bool present = false;     // false without a glacier model
  std::vector<double> ice;  // per subbasin 1..n (element 0 unused) [mm per step]
  std::vector<double> firn;
  std::vector<double> snow;
};

std::string StorageSectionText(int subbasins, const GlacierRunoffStorages& storages);

// A count or code of the file that differs from the run, or a value that
// cannot be read.
struct StorageMismatch {
  std::string label;
  long long control = 0;
  std::string stored;
};

enum class SectionSearch { kFound, kNotFound };

struct StorageSectionResult {
  SectionSearch search = SectionSearch::kNotFound;
  std::optional<StorageMismatch> mismatch;
  std::optional<StorageNegative> negative;  // an outflow below 0: the reading stopped at it
};

// Finds the line "[snow_model]" in the file's text and reads the section
// into the storages (which hold n + 1 elements).
StorageSectionResult ReadStorageSection(std::string_view fileText, int subbasins, GlacierRunoffStorages& storages);

}  // namespace tavrin::snow
