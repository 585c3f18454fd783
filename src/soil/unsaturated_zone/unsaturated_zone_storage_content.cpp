// The unsaturated zone's section of the storage-content file: written at
// the end of a run, read back by a warm start with readgrid 1.

#include <fstream>
#include <iterator>
#include <string>

#include "framework/fatal_error.h"
#include "framework/flow_time_zone_section.h"
#include "framework/string_helpers.h"
#include "soil/unsaturated_zone/soil_storage_section.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {
constexpr int kReadStateAndStorage = 1;  // the readgrid value that also reads the storage-content file
}  // namespace

// A section that cannot be stored would let the next warm start continue
// from a state that was never written, so every failure ends the run.
void unsatzonmodellklasse::WriteStorageContent(bool append) {
  if (switch_ == 0) return;
  std::string path = settings_.storageFileName;
  MakePath(outputDirectory_, path);
  WriteStorageSection(log_, moduleName_, path, soil::StorageSectionText(settings_.subbasins, zones_), append);
}

void unsatzonmodellklasse::ReadStorageContent() {
  if (switch_ == 0 || settings_.readgrid != kReadStateAndStorage) return;
  std::string path = settings_.storageFileName;
  MakePath(inputDirectory_, path);
  std::ifstream file(path, std::ios::binary);
  if (!file) FailWith(log_, error_code::kUnsatzonStorageFileOpen, "FATAL: error opening storage content file ", path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const soil::StorageSectionResult result = soil::ReadStorageSection(text, settings_.subbasins, zones_);
  if (result.search == soil::SectionSearch::kNotFound) {
    FailWith(log_, error_code::kUnsatzonStorageContent, "FATAL: error locking for the section [unsatzon_model] in ",
             path);
  }
  if (result.mismatch) FailOnStorageMismatch(log_, error_code::kUnsatzonStorageContent, *result.mismatch);
  if (result.negative) FailOnStorageNegative(log_, error_code::kUnsatzonStorageContent, path, *result.negative);
}

}  // namespace tavrin
