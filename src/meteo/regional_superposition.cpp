/*
 * Reads the section's blocks from the control file and turns each into an instance that superposes
 * grids. The constructor does all the reading: the count of blocks first, then block by block the
 * text, its parsed form and the instance. Later calls for a time step, result output or statistics
 * are passed to the instances in block order. With the switch at 0 no instance exists and those
 * calls do no work beyond storing the date.
 */
#include "meteo/regional_superposition.h"

#include <string>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "meteo/superposition_blocks.h"

namespace tavrin {

namespace {

constexpr char kSectionName[] = "RegionalSuperposition";

}  // namespace

RegionalSuperposition::RegionalSuperposition(DiagnosticLog* log, StatisticsTable& statistics, int capacity,
                                             const SubModelSettings& settings, int regionCount, int largestRegionCode,
                                             const RegionTable* regions)
    : teilmodellklasse(log, kSectionName, settings, 0, true),
      regionCount_(regions != nullptr ? regionCount : 0),
      largestRegionCode_(largestRegionCode),
      regions_(regions) {
  if (switch_ == 0) return;
  std::string line;
  // At the end of the file an empty line goes on, which leaves the verdict on a missing count to
  // ReadNumberOfEntities.
  if (!ReadLine(line)) line.clear();
  numberOfEntities_ = ReadNumberOfEntities(log_, moduleName_, line);
  BuildInstances(MakeFrame(statistics, capacity));
  controlFile_.Close();
}

RegionalSuperposition::~RegionalSuperposition() = default;

SuperpositionFrame RegionalSuperposition::MakeFrame(StatisticsTable& statistics, int capacity) const {
  SuperpositionFrame frame;
  frame.log = log_;
  frame.moduleName = moduleName_;
  frame.registry = gridRegistry_;
  frame.nrows = nrows_;
  frame.ncols = ncols_;
  frame.nodata = nodata_;
  frame.zoneGrid = zoneGrid_;
  frame.zones = zones_;
  // Rows count from 1, so the vector has one element more than there are rows, and element 0 stays
  // an empty default.
  frame.columnsOfRow.assign(static_cast<std::size_t>(nrows_) + 1, RowSpan{});
  for (int row = 1; row <= nrows_; ++row) frame.columnsOfRow[static_cast<std::size_t>(row)] = SpanOfRow(row);
  frame.cellWeights = cellWeights_;
  // Index 0 means that no such grid is registered; instanceRegions then keeps its default.
  if (const int index = FindGrid("MPIRegions"); index != 0) frame.instanceRegions = (*gridRegistry_)[index].grid;
  frame.instanceNumber = instanceNumber_;
  frame.regions = regions_;
  frame.regionCount = regionCount_;
  frame.largestRegionCode = largestRegionCode_;
  frame.outputDirectory = outputDirectory_;
  // A view without element 0 of outputListCodes_, which must hold at least that element and
  // outlive the use of the view.
  frame.outputList = std::span<const int>(outputListCodes_).subspan(1);
  frame.statistics = &statistics;
  frame.capacity = capacity;
  return frame;
}

bool RegionalSuperposition::ReadLine(std::string& line) {
  line = controlFile_.ReadRestOfLine();
  return !line.empty();  // every line but the end of the file has at least its line end
}

// The lines up to and including the first one with "}".
std::string RegionalSuperposition::ReadBlockText(int block) {
  std::string text;
  std::string line;
  while (ReadLine(line)) {
    text += line;
    // The whole line belongs to this block, including what follows the brace, so the next block
    // has to start on a new line.
    if (line.find('}') != std::string::npos) return text;
  }
  FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_,
           "]: the control file ends in block ", block, " of ", numberOfEntities_, ", before its \"}\"");
}

// An instance that fails leaves none of the instances built before it in
// the registry.
void RegionalSuperposition::BuildInstances(const SuperpositionFrame& frame) {
  try {
    for (int k = 1; k <= numberOfEntities_; ++k) {
      // Parsing comes before the move, since the instance takes over the text and leaves this
      // string without its content.
      std::string text = ReadBlockText(k);
      const SuperpositionBlock block = ParseSuperpositionBlock(log_, moduleName_, text);
      instances_.push_back(std::make_unique<cSuperposition>(*this, frame, block, std::move(text)));
    }
  } catch (const ModelError&) {
    // When the constructor throws, this class's destructor does not run, so the instances already
    // built must be released here.
    ReleaseInstances();
    throw;
  }
}

void RegionalSuperposition::RunTimeStep(const ModelDate& date) {
  // Stored before the switch is tested, so the current date also advances when the section is off.
  currentDate_ = date;
  if (switch_ == 0) return;
  for (auto& instance : instances_) instance->Superpose(date);
}

void RegionalSuperposition::WriteResultGrid() {
  if (switch_ == 0) return;
  for (auto& instance : instances_) instance->WriteResultGrid();
}

void RegionalSuperposition::FlushStatistics() {
  if (switch_ == 0) return;
  for (auto& instance : instances_) instance->FlushStatistics();
}

void RegionalSuperposition::ReleaseInstances() {
  // Every instance is released before the first is destroyed. Afterwards InstanceCount is 0, while
  // NumberOfEntities still gives the count that was read.
  for (auto& instance : instances_) instance->Release();
  instances_.clear();
}

void RegionalSuperposition::ReleaseMemory() {
  if (released_) return;
  // Set before any work, so that a second call returns at once and the base is not released twice
  // from here. The instances go before the base because their frame was filled with its registry
  // and grid pointers.
  released_ = true;
  if (switch_ != 0) ReleaseInstances();
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
