// The file side of the logger: the XML diagnostics document in the
// Delft-FEWS Published Interface format (pi_diag.xsd, version 1.2).

#include <array>
#include <utility>

#include "framework/diagnostic_log.h"
#include "framework/model_error.h"
#include "framework/xml_text.h"

namespace tavrin {

namespace {

constexpr std::string_view kEndMarker = kEndEntry;
// Ends the description attribute and the line element that WriteLineStart left open.
constexpr std::string_view kCloseLine = "\"/>";

struct LevelPrefix {
  std::string_view text;
  int level;
};

// Tried in this order at the very start of a text piece.
constexpr std::array<LevelPrefix, 6> kFilePrefixes = {
    {{"FATAL: ", 0}, {"ERROR: ", 1}, {"WARNING: ", 2}, {"INFO: ", 3}, {"DEBUG: ", 4}, {"SKIP: ", 5}}};

// PrepareXmlText cuts a fatal head by the length of entry 0, so the fatal prefix must stay first
// in the table.
static_assert(kFilePrefixes[0].level == static_cast<int>(DiagLevel::Fatal));

constexpr int kSkipLevel = static_cast<int>(DiagLevel::Skip);
constexpr int kDebugLevel = static_cast<int>(DiagLevel::Debug);

}  // namespace

DiagnosticLog::DiagnosticLog(const std::string& fileName, int diagnosticsLevel, std::ostream& console)
    : console_(console),
      fileName_(fileName.empty() ? kDefaultDiagnosticsFile : fileName),
      diagnosticsLevel_(diagnosticsLevel) {
  if (instanceNumber_ != 0) return;
  if (!OpenFile()) {
    console_ << "\n ----- Warning -----\n error opening diagnostics output file " << fileName_ << '\n'
             << "\nusing default name Tavrin_Diag.xml in actual working directory\n -------------------\n\n"
             << '\n';
    // The name is replaced before the second try, so that FileName() and later reports name the
    // file really in use.
    fileName_ = kDefaultDiagnosticsFile;
    if (!OpenFile()) {
      console_ << "Error opening diagnostics output file " << fileName_ << '\n' << std::flush;
      throw ModelError{error_code::kDiagnosticsFile};
    }
  }
  WriteHeader();
}

DiagnosticLog::~DiagnosticLog() { CloseDiagnostics(); }

bool DiagnosticLog::OpenFile() {
  // Removes the failure state of an earlier attempt, so that the fallback name starts with a good
  // stream.
  file_.clear();
  file_.open(fileName_, std::ios::out | std::ios::trunc);
  if (file_.is_open()) return true;
  file_.clear();
  return false;
}

void DiagnosticLog::WriteHeader() {
  // Written directly, without the level filter: the start line appears even when only fatal
  // entries are asked for.
  file_ << "<?xml version='1.0' encoding='UTF-8'?>\n"
        << "<Diag version=\"1.2\" xmlns=\"http://www.wldelft.nl/fews/PI\" \n"
        << "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" \n"
        << "xsi:schemaLocation=\"http://www.wldelft.nl/fews/PI "
           "http://fews.wldelft.nl/schemas/version1.0/pi-schemas/pi_diag.xsd\">\n"
        << "\t<line level=\"3\" description= \"Tavrin start at " << LocalTimestamp() << "\"/>\n"
        << std::flush;
}

void DiagnosticLog::WriteLineStart() {
  if (!suppressed_ && FileUsable()) file_ << "\t<line level=\"" << entryLevel_ << "\" description= \"";
  // Cleared for a suppressed entry too: it is open although nothing of it is in the file, and
  // later pieces must join it.
  entryStart_ = false;
}

// Updates the entry's level and suppression, opens its line element if needed and leaves the
// escaped text in pendingFileText_. The caller writes that text, provided the entry is not
// suppressed.
void DiagnosticLog::PrepareXmlText(std::string_view piece, PieceKind kind) {
  int prefixLevel = -1;
  if (kind == PieceKind::kFatalHead) {
    prefixLevel = static_cast<int>(DiagLevel::Fatal);
    piece.remove_prefix(kFilePrefixes[0].text.size());
  } else if (kind == PieceKind::kText) {
    for (const LevelPrefix& prefix : kFilePrefixes) {
      if (piece.starts_with(prefix.text)) {
        prefixLevel = prefix.level;
        piece.remove_prefix(prefix.text.size());
        break;
      }
    }
  }

  if (prefixLevel >= 0) {
    // A prefixed piece inside an open entry ends its line element and
    // starts an entry of its own.
    entryLevel_ = prefixLevel;
    // suppressed_ still describes the previous entry here. It must be read before it is set anew,
    // because a suppressed entry has no open element to close.
    if (!entryStart_ && !suppressed_ && FileUsable()) file_ << kCloseLine << '\n' << std::flush;
    entryStart_ = true;
    // At diagnostics level 2 a warning (2) is written and an info (3) is not. A skip entry stays
    // out of the file at any level.
    suppressed_ = prefixLevel == kSkipLevel || diagnosticsLevel_ < prefixLevel;
  } else {
    // An entry that begins without a prefix counts as debug; a later piece without one keeps the
    // level already set.
    if (entryStart_) entryLevel_ = kDebugLevel;
    suppressed_ = diagnosticsLevel_ < entryLevel_;
  }

  if (entryStart_) WriteLineStart();

  pendingFileText_ = EscapeXmlText(piece);
  if (kind == PieceKind::kText) {
    // The search runs on the escaped text, so escaping must leave the marker unchanged. Data is
    // not searched, so a file name containing the marker cannot end the entry.
    const std::size_t marker = pendingFileText_.find(kEndMarker);
    if (marker != std::string::npos) {
      // Cut by length from the end, as on the console: "done[end-entry]" becomes the text done
      // followed by the closing of the element.
      pendingFileText_.resize(pendingFileText_.size() - kEndMarker.size());
      pendingFileText_ += kCloseLine;
    }
  }
}

void DiagnosticLog::PrepareXmlValue() {
  if (entryStart_) {
    entryLevel_ = kDebugLevel;
    suppressed_ = diagnosticsLevel_ < kDebugLevel;
    WriteLineStart();
  } else {
    suppressed_ = diagnosticsLevel_ < entryLevel_;
  }
  // The caller writes the value itself, so no text of an earlier piece may remain here.
  pendingFileText_.clear();
}

void DiagnosticLog::CloseDiagnostics() {
  if (closed_) return;
  // Set before writing, so that the destructor does nothing after an explicit call.
  closed_ = true;
  if (FileUsable()) {
    // An entry still without its end marker is closed first, or the finish line would land inside
    // its attribute.
    if (!entryStart_ && !suppressed_) file_ << kCloseLine << '\n';
    file_ << "\t<line level=\"3\" description= \"Tavrin finished at " << LocalTimestamp() << "\"/>\n"
          << "</Diag>\n";
    file_.close();
  }
  CheckFileWritten();
  std::string().swap(pendingFileText_);
}

}  // namespace tavrin
