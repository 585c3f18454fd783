// Registry operations of every model object: lookup by internal name,
// registration with the write code's accumulators, and release.

#include "framework/grid_error_codes.h"
#include "framework/model_object.h"

namespace tavrin {

namespace {

// Index of the named record among 1..999; the used part of the registry
// ends at the first record without a name. 0 when absent.
int SearchRegistry(const GridRegistry* registry, std::string_view internalName) {
  if (registry == nullptr) return 0;
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    const GridRecord& record = (*registry)[index];
    // This makes contiguity a condition for every lookup: with records 1 to 5 named and record 3
    // released, the grids in 4 and 5 are not found until 3 is registered again.
    if (!record.IsNamed()) return 0;
    // The comparison is exact, including case. If two records carry the same name, the lower index
    // wins; registration does not check for duplicates.
    if (record.internalName == internalName) return index;
  }
  return 0;
}

}  // namespace

// The quiet lookup for optional grids: absence gives 0, which cannot be mistaken for a grid
// because record 0 stays unused.
int modelobject::FindGrid(std::string_view internalName) const { return SearchRegistry(gridRegistry_, internalName); }

// For required grids: the result is a valid index from 1 to 999, and absence throws whether or not
// there is a log.
int modelobject::GetGridIndex(std::string_view internalName) {
  const int index = SearchRegistry(gridRegistry_, internalName);
  if (index != 0) return index;
  if (log_ != nullptr) {
    *log_ << "FATAL: \n---------------- !!! ERROR !!!  --------------------------\n"
          << internalName << " not found in memory,\nThese data are needed within " << moduleName_
          << " \nif they are interpolated data, please specify an interpolator for\n"
          << internalName << " in the control file or read it in as a standardfile,\n"
          << "-----------------------------------------------------------\n"
          << kEndEntry;
  }
  throw ModelError{error_code::kGridNotRegistered};
}

// The argument order is the order of preference: b is searched for when a is absent, and c when
// both are. The index does not tell which name matched; a caller that needs to know must look at
// the record.
int modelobject::GetOneOfThreeGrids(std::string_view a, std::string_view b, std::string_view c) {
  for (std::string_view name : {a, b, c}) {
    if (const int index = SearchRegistry(gridRegistry_, name); index != 0) return index;
  }
  if (log_ != nullptr) {
    *log_ << "FATAL: \n---------------- !!! ERROR !!!  ------------------------------------\n"
          << "Wether " << a << ", " << b << " or " << c << " \nwhere found in memory,\n"
          << "One of these data sets has to be present within " << moduleName_ << " \n"
          << "If the data are to be interpolated, please specify an interpolatior for\n"
          << a << ", " << b << " or " << c << " in the control file,\n"
          << "or read it as a standard grid \n"
          << "-----------------------------------------------------------------------\n"
          << kEndEntry;
  }
  throw ModelError{error_code::kGridNotRegistered};
}

// Works like the lookup of three names, with d as the last choice.
int modelobject::GetOneOfFourGrids(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  for (std::string_view name : {a, b, c, d}) {
    if (const int index = SearchRegistry(gridRegistry_, name); index != 0) return index;
  }
  if (log_ != nullptr) {
    *log_ << "FATAL: \n---------------- !!! ERROR !!!  ------------------------------------\n"
          << "Wether " << a << ", " << b << ", " << c << " or " << d << " \nwhere found in memory,\n"
          << "One of these data sets has to be present within " << moduleName_ << " \n"
          << "If the data are to be interpolated, please specify an interpolatior for\n"
          << a << ", " << b << ", " << c << " or " << d << " in the control file,\n"
          << "or read it as a standard grid \n"
          << "-----------------------------------------------------------------------\n"
          << kEndEntry;
  }
  throw ModelError{error_code::kGridNotRegistered};
}

// The caller chooses the index. FirstFreeRecord returns 1000 when the registry is full, and that
// value is refused here. nrows_ and ncols_ must be set before the call, since they size the
// accumulators.
void modelobject::RegisterGrid(int index, std::string_view fileName, Matrix* grid, Matrix3D* stack, int levelCount,
                               std::string_view internalName, int writeCode) {
  // Indices outside the registry are refused like a full registry, so that
  // no caller can write past its end.
  if (index == GridRegistry::kLastRecord || index < 1 || index > GridRegistry::kLastRecord ||
      gridRegistry_ == nullptr) {
    if (log_ != nullptr)
      *log_ << "FATAL: no free grid in memory,(max. " << GridRegistry::kLastRecord << ")!" << kEndEntry;
    throw ModelError{error_code::kNoFreeGrid};
  }
  // A name of 100 characters is accepted, 101 are refused. Both checks stand before the first
  // assignment, so a refused registration leaves the record unchanged.
  if (internalName.size() > GridRegistry::kMaxInternalNameLength) {
    if (log_ != nullptr) {
      *log_ << "FATAL: internal grid name longer than " << static_cast<int>(GridRegistry::kMaxInternalNameLength)
            << " characters: " << internalName << kEndEntry;
    }
    throw ModelError{error_code::kNoFreeGrid};
  }
  GridRecord& record = (*gridRegistry_)[index];
  record.fileName = fileName;
  // An output name already set is kept, and the owned flag is left alone so that ReleaseGrid can
  // tell the two cases apart. Registering a record again without releasing it therefore keeps the
  // earlier output name.
  if (record.outputName.empty()) {
    record.outputName = fileName;
    record.outputNameOwned = 1;
  }
  record.internalName = internalName;
  // Just the pointers are stored, so grid and stack must outlive the registration or be withdrawn
  // with ReleaseGrid.
  record.grid = grid;
  record.stack = stack;
  record.levelCount = levelCount;
  record.outputCallCount = 0.0;
  record.extremesStarted = 0;

  // Code 2301, for example, gives output mode 1, no period output, both extremes and vegetation
  // period 2, so the minimum, maximum and vegetation matrices are allocated while periodSums stays
  // empty.
  const WriteCode code = DecodeWriteCode(writeCode);
  record.outputMode = code.outputMode;
  record.periodCode = code.periodCode;
  record.minimumFlag = code.keepMinimum ? 1 : 0;
  record.maximumFlag = code.keepMaximum ? 1 : 0;
  record.vegetationPeriodCode = code.vegetationPeriodCode;

  // Accumulators of an earlier registration are never carried over.
  record.periodSums = record.periodCode != 0 ? lmatrix(1, nrows_, 1, ncols_) : Matrix();
  record.periodOutputName = record.periodCode != 0 ? std::string(fileName) : std::string();
  record.minimum = record.minimumFlag != 0 ? matrix(1, nrows_, 1, ncols_) : Matrix();
  record.minimumOutputName = record.minimumFlag != 0 ? std::string(fileName) : std::string();
  record.maximum = record.maximumFlag != 0 ? matrix(1, nrows_, 1, ncols_) : Matrix();
  record.maximumOutputName = record.maximumFlag != 0 ? std::string(fileName) : std::string();
  record.vegetationPeriodSums = record.vegetationPeriodCode != 0 ? lmatrix(1, nrows_, 1, ncols_) : Matrix();
  record.vegetationPeriodOutputName = record.vegetationPeriodCode != 0 ? std::string(fileName) : std::string();
  // Drops pointers found for an earlier registration, so that grid output looks them up again.
  record.vegetationStart = record.vegetationStop = record.vegetationDuration = nullptr;

  // Must stay last: the output works from the record by index, which has to be complete by then.
  // The caller should have filled the grid before registering it with mode 8.
  if (record.outputMode == 8) WriteGridOutput(index, 1);
}

// An index out of range or a missing registry is ignored without an error, unlike in RegisterGrid.
// Reload and statistic settings stay in the record, as do the period and extreme codes, which the
// next registration overwrites.
void modelobject::ReleaseGrid(int index) {
  if (index < 0 || index > GridRegistry::kLastRecord || gridRegistry_ == nullptr) return;
  GridRecord& record = (*gridRegistry_)[index];
  record.fileName.clear();
  // Clearing this name is what frees the record: FirstFreeRecord can return it again, and lookups
  // by name stop here.
  record.internalName.clear();
  record.outputMode = 0;
  record.levelCount = 0;
  record.outputCallCount = 0.0;
  // The grid and stack themselves are not deleted; they belong to the object that registered them.
  record.grid = nullptr;
  record.stack = nullptr;
  record.periodSums = Matrix();
  record.periodOutputName.clear();
  record.minimum = Matrix();
  record.minimumOutputName.clear();
  record.maximum = Matrix();
  record.maximumOutputName.clear();
  record.vegetationPeriodSums = Matrix();
  record.vegetationPeriodOutputName.clear();
  record.vegetationStart = record.vegetationStop = record.vegetationDuration = nullptr;
  // A registry-made output name goes with the registration, so the next
  // registration of the record makes a fresh one from its file name.
  if (record.outputNameOwned == 1) {
    // A name set from elsewhere has the flag at 0, survives the release and is used again by the
    // next registration.
    record.outputName.clear();
    record.outputNameOwned = 0;
  }
}

}  // namespace tavrin
