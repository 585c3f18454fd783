// The unsaturated zone's section of the storage-content file: written at
// the end of a run, read back by a warm start with readgrid 1.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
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
  const std::string text = soil::StorageSectionText(settings_.subbasins, zones_);
  FileHandle file(path, append ? "a" : "w");
  if (!file) {
    FailWith(log_, error_code::kFileClose, "FATAL: ", moduleName_, ": cannot open the storage content file ", path);
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (!file.Close() || !written) {
    FailWith(log_, error_code::kFileClose, "FATAL: ", moduleName_, ": cannot write the storage content file ", path);
  }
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
  if (result.mismatch)
    StorageContentMismatch(result.mismatch->label, result.mismatch->control, result.mismatch->stored);
  if (result.negative) {
    FailWith(log_, error_code::kUnsatzonStorageContent, "FATAL: error in storage content file ", path, " line ",
             result.negative->line, ": ", result.negative->what, " must not be negative, read ",
             result.negative->value);
  }
}

void unsatzonmodellklasse::StorageContentMismatch(const std::string& label, double control, const std::string& stored) {
  FailWith(log_, error_code::kUnsatzonStorageContent, "FATAL: error in storage file content reading ", label,
           ":\nvalue in actual control is:   ", control, "\nbut value in storage file is: ", stored,
           "\nTavrin throws...");
}

}  // namespace tavrin
