#pragma once

#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/statistics_table.h"

// The settings of a run coupled to an external model, as the section
// [ExternalCoupling] gives them: the files through which both programs
// synchronise, when they exchange, and the grids and statistics that go
// either way.

namespace tavrin {

namespace error_code {
inline constexpr int kCouplingOpen = 14;        // control file not opened for the coupling section
inline constexpr int kCouplingEntry = 10;       // mode letter or list entry of the section not readable
inline constexpr int kExchangeRead = 1001;      // partner's grid not read, semaphore file not deleted
inline constexpr int kExchangeRename = 1002;    // partner's grid not renamed or deleted
inline constexpr int kReadGridUnknown = 1003;   // internal name of a grid to read not registered
inline constexpr int kWriteGridUnknown = 1004;  // internal name of a grid to write not registered
inline constexpr int kStatisticUnknown = 1005;  // no statistic matches an entity name
inline constexpr int kInformFile = 1009;        // the inform file could not be written
}  // namespace error_code

// What happens to a partner's grid file once it is read.
namespace rename_code {
inline constexpr int kDelete = 0;
inline constexpr int kRename = 1;  // any other value keeps the file
}  // namespace rename_code

// How a grid or statistic is handed back, after its write code.
enum class WriteKind { Current, Sum, Mean, SumTotal };

struct DatedCopies {
  bool day = false;
  bool month = false;
  bool year = false;
};

WriteKind WriteKindOf(const std::string& writeCode);
// The end-of-period copies a "SumTotal_..." code asks for.
DatedCopies DatedCopiesOf(const std::string& writeCode);

struct ExternalReadGrid {
  std::string fileName;
  std::string internalName;
  int fillCode = 0;
  int renameCode = 0;
  Matrix* grid = nullptr;  // the registered grid, found at the end of initialisation
};

struct ExternalWriteGrid {
  std::string fileName;
  std::string internalName;
  std::string writeCode;
  WriteKind kind = WriteKind::Current;
  Matrix* grid = nullptr;  // the registered grid
  Matrix sum;              // for the summing kinds only
};

struct ExternalStatistic {
  std::string fileName;
  std::string entityName;
  std::string writeCode;
  WriteKind kind = WriteKind::Current;
  int entry = kNoStatisticsEntry;  // the matching entry of the statistics table
};

struct CouplingSettings {
  static constexpr int kCoupled = 1;

  int couplingValue = 0;  // 1 couples; 0 leaves the rest unread; other values read it but do not couple
  std::string semaphoreFile;
  long waitInterval = 100;   // clock ticks between two looks for the semaphore file
  char mode = 'I';           // I, H, D, M or Y
  int externalTimeStep = 0;  // minutes
  std::vector<ExternalReadGrid> readGrids;
  std::vector<ExternalWriteGrid> writeGrids;
  std::vector<ExternalStatistic> statistics;
  std::string informFile;
  std::string informContent;
};

// Reads [ExternalCoupling] from the open control file of the owner (whose
// module name the messages carry). Sum grids of rows x columns are
// allocated through the owner.
CouplingSettings ReadCouplingSection(modelobject& owner, ControlFile& file, DiagnosticLog* log,
                                     const std::string& moduleName, int nrows, int ncols);

}  // namespace tavrin
