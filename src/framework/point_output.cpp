/*
 * Reads the section's file blocks from the control file at construction, then passes each collect
 * or flush call on to the resulting files. ReadFiles takes the count first, then cuts out one
 * block of text per file and hands it to ReadSpecialOutputFile with a shared context. Syntax
 * errors travel up as exceptions and become error 104 in the constructor. Later calls loop over
 * files_, so an inactive object, whose list is empty, collects and writes nothing.
 */
#include "framework/point_output.h"

#include <exception>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/point_output_parsers.h"
#include "framework/point_output_settings.h"

namespace tavrin {

namespace {

constexpr char kSectionName[] = "special_output";
constexpr char kRegionGrid[] = "MPIRegions";

// A line's contribution to the nesting depth of braces: each of "{" and
// "}" counts once per line at most.
int DepthChange(std::string_view line) {
  return (line.find('{') != std::string_view::npos ? 1 : 0) - (line.find('}') != std::string_view::npos ? 1 : 0);
}

}  // namespace

SpecialOutputClass::SpecialOutputClass(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings,
                                       int subSteps)
    : teilmodellklasse(log, kSectionName, settings, 1, false), substepCount_(subSteps) {
  if (switch_ == 0) return;
  try {
    ReadFiles();
  } catch (const ModelError&) {
    // Errors that already carry their own code, such as 1006 to 1008, pass unchanged; the handler
    // below would turn them into 104.
    throw;
  } catch (const std::exception& error) {
    // A missing key, a value that is not a number, a block not closed.
    FailWith(log_, error_code::kSpecialOutputSyntax,
             "FATAL: Error in section [special_output]: ", std::string_view(error.what()));
  }
}

void SpecialOutputClass::ReadFiles() {
  if (regionGrid_ == nullptr && gridRegistry_ != nullptr) {
    // FindGrid returns 0 for an unknown name; regionGrid_ then stays null and PointValue treats
    // each cell as this instance's.
    if (const int index = FindGrid(kRegionGrid); index != 0) regionGrid_ = (*gridRegistry_)[index].grid;
  }
  if (log_ != nullptr) {
    *log_ << "file teilmod, compiled at " << std::string_view(__DATE__) << ", " << std::string_view(__TIME__)
          << kEndEntry;
  }
  const int fileCount = ParseIntValue(NextLine(), "numfiles");
  if (fileCount < 0) throw SpecialOutputSyntaxError("numfiles = " + std::to_string(fileCount) + ": below 0");
  const PointOutputContext context = Context();
  for (int n = 1; n <= fileCount; ++n) files_.push_back(ReadSpecialOutputFile(ReadFileBlock(), context));
  controlFile_.Close();
}

// From the line that opens the block with "{" to the line whose "}"
// closes it.
std::string SpecialOutputClass::ReadFileBlock() {
  std::string block = NextLine();
  // The first line counts as one opening brace without being looked at. The lines "{", "entity {",
  // "}", "}" give the depths 1, 2, 1, 0, and the last one ends the block.
  int depth = 1;
  do {
    const std::string line = NextLine();
    depth += DepthChange(line);
    block += line;
  } while (block.find('}') == std::string::npos || depth != 0);
  return block;
}

std::string SpecialOutputClass::NextLine() {
  if (controlFile_.AtEnd()) throw SpecialOutputSyntaxError("the control file ends inside the section");
  std::string line = controlFile_.ReadRestOfLine();
  // An empty line inside the section is valid and is returned; one read at the very end means that
  // nothing was left.
  if (line.empty() && controlFile_.AtEnd()) {
    throw SpecialOutputSyntaxError("the control file ends inside the section");
  }
  return line;
}

PointOutputContext SpecialOutputClass::Context() const {
  PointOutputContext c;
  c.log = log_;
  c.owner = this;
  c.registry = gridRegistry_;
  c.xllcorner = xllcorner_;
  c.yllcorner = yllcorner_;
  c.cellsize = cellsize_;
  c.ncols = ncols_;
  c.nrows = nrows_;
  c.subSteps = substepCount_;
  c.outputDirectory = outputDirectory_;
  c.instanceNumber = instanceNumber_;
  return c;
}

// The call with substep 0 closes the row. With three sub-steps the order is (true, 1), (true, 2),
// (true, 3), (false, 0); without the last call the next step would go into the same row.
void SpecialOutputClass::CollectSpecialOutput(const ModelDate& date, bool substepCall, int substep) {
  const PointOutputSource source{gridRegistry_, regionGrid_, instanceNumber_};
  for (SpecialOutputFile& file : files_) file.Collect(date, substepCall, substep, source);
}

void SpecialOutputClass::FlushSpecialOutput() {
  for (SpecialOutputFile& file : files_) {
    // Skipping empty buffers avoids opening and logging a file with nothing to add.
    if (file.RowCount() > 0) file.WriteSpecialOutputBuffer(instanceNumber_);
  }
}

void SpecialOutputClass::ReleaseMemory() {
  files_.clear();
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
