/*
 * Parses the grid sections of a control file into plain definition structs, without registering or
 * loading a grid. Each section is looked up first, then its values are read in file order. A
 * standard grid line begins with two plain words; the remainder goes to GridLineKeys, which
 * searches it by key, so the keys may stand in any order. Absent optional keys leave the preset
 * defaults in place, while a value that cannot be read ends the run.
 */
#include "application/grid_list_sections.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/model_error.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

// Standard grids take records 3..999, after the zone grid and the elevation model.
constexpr int kMaxStandardGrids = GridRegistry::kLastUsableRecord - 2;
constexpr std::size_t kMaxReloadUnitLength = 99;

std::string NumberedText(std::string_view before, int k, std::string_view after) {
  return std::string(before) + std::to_string(k) + std::string(after);
}

void CheckInternalName(modelobject& owner, const std::string& name, std::string_view kind, int k) {
  // A name of exactly the maximum length is still accepted.
  if (name.size() <= GridRegistry::kMaxInternalNameLength) return;
  FailWith(owner.Log(), error_code::kControlFile, "FATAL: error in control file, internal name of ", kind, " ", k,
           " longer than ", static_cast<int>(GridRegistry::kMaxInternalNameLength), " characters: ", name);
}

// The fill code of the old form: an integer at the start of the rest of the
// line. On success the text is advanced past it.
bool TakeOldFormFillCode(std::string_view& text, int& fillCode) {
  text::TextCursor cursor(text);
  // On failure the caller's text stays untouched, so a line in the new form keeps its first key.
  if (!cursor.Read(fillCode)) return false;
  text = cursor.Rest();
  return true;
}

// The keyed values of one standard-grid line: a key is found by a plain
// text search (its first occurrence), its value stands behind the first
// "=" after it. A key whose value cannot be read ends the run.
class GridLineKeys {
 public:
  GridLineKeys(modelobject& owner, std::string_view text, int k) : owner_(owner), text_(text), k_(k) {}

  // The cursor on the key's value; none when the key is absent.
  std::optional<text::TextCursor> ValueOf(std::string_view key) {
    const std::size_t found = text_.find(key);
    if (found == std::string_view::npos) return std::nullopt;
    const std::size_t equals = text_.find('=', found + key.size());
    // A key with no "=" behind it is an error and is not treated as absent.
    if (equals == std::string_view::npos) Fail(key);
    return text::TextCursor(text_.substr(equals + 1));
  }

  template <class T>
  void Read(std::string_view key, T& value) {
    // An absent key leaves value as it was, so the caller has to set the default before the call.
    std::optional<text::TextCursor> cursor = ValueOf(key);
    if (cursor && !ReadOne(*cursor, value)) Fail(key);
  }

  // Takes three values behind one "=": the cycle, the unit and the step, in that order. Without
  // the key, reloadCycle and reloadStep keep their -1, and the persistence key is not looked at
  // either.
  void ReadPeriodicity(StandardGridDefinition& grid) {
    std::optional<text::TextCursor> cursor = ValueOf("periodicity");
    if (!cursor) return;
    if (!cursor->Read(grid.reloadCycle) || !cursor->ReadWord(grid.reloadUnit) || !cursor->Read(grid.reloadStep))
      Fail("periodicity");
    if (grid.reloadUnit.size() > kMaxReloadUnitLength) {
      FailWith(owner_.Log(), error_code::kControlFile, "FATAL: error in control file, periodicity of standard grid ",
               k_, " longer than ", static_cast<int>(kMaxReloadUnitLength), " characters: ", grid.reloadUnit);
    }
    ReadPersistence(grid);
  }

  // Being noreturn, it depends on ControlFileError not coming back. ValueOf relies on this too:
  // after a missing "=" it would otherwise go on with npos + 1, which wraps to 0, and read from
  // the start of the line.
  [[noreturn]] void Fail(std::string_view key) {
    owner_.ControlFileError(
        "\nerror reading the value of " + std::string(key) + NumberedText(" for standard grid ", k_, " in\n"),
        owner_.ModuleName());
  }

 private:
  static bool ReadOne(text::TextCursor& cursor, int& value) { return cursor.Read(value); }
  // Infinity and NaN count as unreadable, so they end the run instead of becoming a default value.
  static bool ReadOne(text::TextCursor& cursor, double& value) {
    return cursor.Read(value) && std::isfinite(value);
  }
  static bool ReadOne(text::TextCursor& cursor, std::string& value) { return cursor.ReadWord(value); }

  // Looked at only together with a periodicity.
  void ReadPersistence(StandardGridDefinition& grid) {
    std::optional<text::TextCursor> cursor = ValueOf("persistent");
    if (!cursor) return;
    int persistent = 1;
    // Both numbers are required once the key is present. Any first number other than 0 means true:
    // 2 and 5 give persistent = true and persistSteps = 5.
    if (!cursor->Read(persistent) || !cursor->Read(grid.persistSteps)) Fail("persistent");
    grid.persistent = persistent != 0;
  }

  modelobject& owner_;
  // Only a view: the string behind it must outlive this object.
  std::string_view text_;
  int k_;
};

StandardGridDefinition ReadStandardGridLine(modelobject& owner, ControlFile& file, int k) {
  StandardGridDefinition grid;
  if (file.Read(grid.fileName) != 1 || file.Read(grid.internalName) != 1) {
    owner.ControlFileError(NumberedText("\nerror reading a grid name or identifier ", k, " in\n"), owner.ModuleName());
  }
  CheckInternalName(owner, grid.internalName, "standard grid", k);
  // Must stay alive and unchanged until the function returns, because keyText and keys look into
  // it.
  const std::string rest = file.ReadRestOfLine();
  std::string_view keyText = rest;
  // A leading integer marks the old form. In "1 readcode = 0" the fill code is 1 and the key
  // search starts behind it; in "fillcode = 1" no integer leads, so the key itself has to be
  // there.
  const bool oldForm = TakeOldFormFillCode(keyText, grid.fillCode);

  GridLineKeys keys(owner, keyText, k);
  if (!oldForm && !keys.ValueOf("fillcode")) {
    owner.ControlFileError(NumberedText("\nerror reading the fillcode for standard grid ", k,
                                        " (found neither in old nor in new style standard grid definition) in\n"),
                           owner.ModuleName());
  }
  // Read after the old-form value, so when a line carries both, the key wins.
  keys.Read("fillcode", grid.fillCode);
  keys.Read("readcode", grid.readCode);
  keys.Read("defaultValue", grid.defaultValue);
  keys.Read("writecode", grid.writeCode);
  // Preset ahead of the key, so that a line without "outname" keeps the input name.
  grid.outputName = grid.fileName;
  keys.Read("outname", grid.outputName);
  keys.Read("statfile", grid.statFile);
  keys.Read("statcode", grid.statCode);
  keys.ReadPeriodicity(grid);
  return grid;
}

std::string ReadGridFileName(modelobject& owner, ControlFile& file, std::string_view section) {
  owner.FindSection(section, true);
  std::string name;
  std::string rest;
  owner.ReadValue(file, name, " Name for ", rest);
  return name;
}

}  // namespace

StandardGridSections ReadStandardGridSections(modelobject& owner, ControlFile& file) {
  StandardGridSections sections;
  sections.zoneGridFile = ReadGridFileName(owner, file, "[zone_grid]");
  sections.elevationModelFile = ReadGridFileName(owner, file, "[elevation_model]");

  owner.FindSection("[standard_grids]", true);
  int count = 0;
  std::string rest;
  owner.ReadValue(file, count, "couner/number of grids ", rest);
  // Tested before the first grid line is read, so too large a count stops the run before the list
  // grows. A count of 0 or less passes and gives an empty list.
  if (count > kMaxStandardGrids) {
    FailWith(owner.Log(), error_code::kNoFreeGrid, "FATAL: no free grid in memory,(max. ", GridRegistry::kLastRecord,
             ")!");
  }
  for (int k = 1; k <= count; ++k) sections.grids.push_back(ReadStandardGridLine(owner, file, k));
  return sections;
}

std::vector<VariableGridDefinition> ReadVariableGridSection(modelobject& owner, ControlFile& file) {
  owner.FindSection("[variable_grids]", true);
  int count = 0;
  std::string rest;
  owner.ReadValue(file, count, " number of variable grids ", rest);
  std::vector<VariableGridDefinition> grids;
  for (int k = 1; k <= count; ++k) {
    VariableGridDefinition grid;
    // The chain stops at the first value that fails, and a default that is not finite counts as a
    // failure as well. One message therefore serves all four values.
    if (file.Read(grid.fileName) != 1 || file.Read(grid.internalName) != 1 || file.Read(grid.fillCode) != 1 ||
        file.Read(grid.defaultValue) != 1 || !std::isfinite(grid.defaultValue)) {
      owner.ControlFileError(NumberedText("\nfile for vargrid ", k,
                                          " or the identifier or the fillcode or the defaultvalue (which is new in "
                                          "version 7.7) in "),
                             owner.ModuleName());
    }
    CheckInternalName(owner, grid.internalName, "variable grid", k);
    // Drops whatever follows the four values, so that the write code is taken from the next line.
    file.ReadRestOfLine();
    owner.ReadValue(file, grid.writeCode, "Writegrid for a variable grid ", rest);
    owner.ReadValue(file, grid.readGrid, "Readgrid for a variable grid ", rest);
    grids.push_back(std::move(grid));
  }
  return grids;
}

}  // namespace tavrin
