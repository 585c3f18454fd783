// The routing model's section of the storage-content file: written at the
// end of a run, it creates the file that the soil, surface routing and
// snow then append to; read back by a warm start, it replaces the channel
// states that the set-up filled.

#include <fstream>
#include <iterator>
#include <string>

#include "framework/fatal_error.h"
#include "framework/flow_time_zone_section.h"
#include "framework/string_helpers.h"
#include "framework/text_lines.h"
#include "routing/routing_model/routing_model.h"

namespace tavrin {

namespace {

constexpr char kSectionName[] = "routing_model";
constexpr char kDefaultStorageFile[] = "storage.ftz";

// The read modes that start from the storage-content file: 0, 2 and 4
// start from the set-up passes or the grids.
bool ReadsStorageFile(int mode) { return mode != 0 && mode != 2 && mode != 4; }

}  // namespace

void abflussmodellklasse::ReadStorageContent(const std::string& fileName, int readMode) {
  if (switch_ == 0) return;
  storageFileName_ = fileName;
  if (storageFileName_.empty() || !ReadsStorageFile(readMode)) return;
  std::string path = storageFileName_;
  MakePath(inputDirectory_, path);
  std::ifstream file(path, std::ios::binary);
  if (!file) FailWith(log_, error_code::kRoutingStorageFileOpen, "FATAL: error opening storage content file ", path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The first line that holds the section's name anywhere starts it.
  std::size_t start = 0;
  for (;;) {
    if (start >= text.size()) {
      FailWith(log_, error_code::kRoutingStorageContent, "FATAL: error looking for the section ", kSectionName, " in ",
               path);
    }
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    const bool found = std::string_view(text).substr(start, stop - start).find(kSectionName) != std::string_view::npos;
    start = stop;
    if (found) break;
  }
  routing::StateText records(std::string_view(text).substr(start));
  for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->ReadChannelState(records, path);
}

std::string abflussmodellklasse::StorageContentPath() const {
  std::string path = storageFileName_.empty() ? std::string(kDefaultStorageFile) : storageFileName_;
  MakePath(outputDirectory_, path);
  return path;
}

void abflussmodellklasse::WriteStorageContent() {
  if (switch_ == 0) return;
  std::string text = "[";
  text += kSectionName;
  text += "]\n";
  for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->WriteChannelState(text);
  text += '\n';
  WriteStorageSection(log_, moduleName_, StorageContentPath(), text, /*append=*/false);
}

}  // namespace tavrin
