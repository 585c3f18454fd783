// The snow model around the run: the storage-content section, tracers,
// flushing of the statistics and the release at the end.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/string_helpers.h"
#include "surface/snow_model.h"

namespace tavrin {

namespace {
constexpr int kNoReadNoWrite1 = 2;  // read modes that neither read nor write the section
constexpr int kNoReadNoWrite2 = 4;
constexpr int kColdStart = 0;
}  // namespace

// The file name is kept even on a cold start, because WriteStorageContent gives up without one.
// The two modes in the first test return before it is stored, so such a call sets up no writing at
// the end of the run.
void schneemodellklasse::ReadStorageContent(const std::string& fileName, int readMode) {
  if (switch_ == 0 || fileName.empty() || readMode == kNoReadNoWrite1 || readMode == kNoReadNoWrite2) return;
  storageFileName_ = fileName;
  if (readMode == kColdStart || !glacierRunoff_.present) return;
  std::string path = fileName;
  MakePath(inputDirectory_, path);
  std::ifstream file(path, std::ios::binary);
  // A missing file or section is no fatal error: this only logs the reason and the fallback, and
  // both callers return at once, before any section result is used. A mismatch or a negative
  // outflow inside the section goes to FailWith instead.
  auto coldStart = [&](const std::string& first) {
    if (log_ == nullptr) return;
    *log_ << first << kEndEntry;
    *log_ << "WARNING: glacier model will be run with cold start initialization values" << kEndEntry;
  };
  if (!file) {
    coldStart("WARNING: in snow/glacier model: error opening storage content file " + path);
    return;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const snow::StorageSectionResult result = snow::ReadStorageSection(text, soilZones_.zoneCount, glacierRunoff_);
  if (result.search == snow::SectionSearch::kNotFound) {
    coldStart("WARNING: in snow/glacier model: [snow_model] not found in storage content file " + path);
    return;
  }
  if (result.mismatch)
    StorageContentMismatch(result.mismatch->label, result.mismatch->control, result.mismatch->stored);
  if (result.negative) {
    FailWith(log_, error_code::kStorageContent, "FATAL: (snow model) error in storage content file ", path, " line ",
             result.negative->line, ": an outflow of a glacier storage must not be negative, read ",
             result.negative->value);
  }
}

void schneemodellklasse::StorageContentMismatch(const std::string& label, long long control,
                                                const std::string& stored) {
  FailWith(log_, error_code::kStorageContent, "FATAL: (snow model) error in storage file content reading ", label,
           ":\nvalue in actual control is:   ", control, "\nbut value in storage file is: ", stored,
           "\nTavrin throws...");
}

// With append false the file is truncated, with true the section goes behind what is already
// there. Reading resolves the same name against the input directory, writing against the output
// directory.
void schneemodellklasse::WriteStorageContent(bool append) {
  if (switch_ == 0 || storageFileName_.empty()) return;
  std::string path = storageFileName_;
  MakePath(outputDirectory_, path);
  const std::string text = snow::StorageSectionText(soilZones_.zoneCount, glacierRunoff_);
  FileHandle file(path, append ? "a" : "w");
  if (!file) FailWith(log_, error_code::kFileClose, "FATAL: snow_model: cannot open the storage content file ", path);
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Close comes first in the test so that it runs even after a short write. Its result counts too,
  // since buffered text may reach the disk only on closing and a full disk can show up there.
  if (!file.Close() || !written) {
    FailWith(log_, error_code::kFileClose, "FATAL: snow_model: cannot write the storage content file ", path);
  }
}

void schneemodellklasse::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                         int capacity) {
  if (switch_ == 0) return;
  teilmodellklasse::LinkTracerGrids(tracerCount, tracers, table, capacity);
  // Tracers are counted from 1, hence one element more than tracerCount_, with element 0 left at
  // its defaults. The base class call stays ahead of this, as the size comes from the member and
  // not from the parameter.
  tracerInputs_.assign(static_cast<std::size_t>(tracerCount_) + 1, TracerInput{});
  for (int n = 1; n <= tracerCount_; ++n) {
    const std::string irrigation = "concflux_tracer_" + std::to_string(n) + "_irrigation";
    const std::string input = "concflux_tracer_" + std::to_string(n) + "_input";
    // For tracer 2 the candidates are concflux_tracer_2_irrigation, concflux_tracer_2_input and
    // the shared concflux_tracer_none. The number returned is used directly as an index into the
    // grid registry.
    const int record = GetOneOfThreeGrids(irrigation, input, "concflux_tracer_none");
    tracerInputs_[static_cast<std::size_t>(n)].concentration = (*gridRegistry_)[record].grid;
  }
}

void schneemodellklasse::ReleaseTracerArrays() {
  if (switch_ == 0) return;
  tracerInputs_.clear();
  teilmodellklasse::ReleaseTracerArrays();
}

void schneemodellklasse::FlushStatistics() {
  if (switch_ == 0) return;
  for (OwnStatistic& s : statistics_) {
    // Entries without a writer are passed over; ReleaseMemory leaves them in that state.
    if (s.writer) s.writer->WriteBuffer();
  }
}

void schneemodellklasse::ReleaseMemory() {
  if (switch_ != 0) {
    // Writing has to come before everything below: it needs the glacier storages, the file name
    // and a nonzero switch_, which are all given up further down. A model that never became ready
    // writes nothing.
    if (ready_ != 0) WriteStorageContent(true);
    for (OwnStatistic& s : statistics_) {
      if (s.writer) s.writer->ReleaseMemory();
      s.writer.reset();
      s.zones.clear();
    }
    // Only the grids this module created are released; a borrowed
    // max_deposition stays with its owner.
    for (OwnGrid* grid : {&solid_, &liquid_, &total_, &daysSnow_, &snowAge_, &snowTemp_, &surfTemp_, &maxDeposition_,
                          &orderRow_, &orderColumn_, &inputMass_, &mobileMass_, &deposition_, &snowFraction_,
                          &rainFraction_, &outflow_, &meltOnly_}) {
      if (grid->record > 0) ReleaseGrid(grid->record);
      // A record above 0 marks a registered grid. Setting it to 0 keeps a later pass from
      // releasing the same record twice, while the matrix itself is freed whether or not it was
      // registered.
      grid->record = 0;
      free_matrix(grid->grid);
    }
    free_matrix(evaporationScratch_);
    slidePlan_.reset();
    ReleaseGlacierAndPermafrost();
    storageFileName_.clear();
    // With the switch at 0 a second call skips this block, and the other methods here that test it
    // return early. The base class release below runs in either case.
    switch_ = 0;
  }
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
