// Composition of messages and the console side of the logger.

#include "framework/diagnostic_log.h"

#include <array>

#include "framework/lost_writes.h"

namespace tavrin {

namespace {

constexpr std::string_view kEndMarker = kEndEntry;
constexpr std::string_view kFatalPrefix = "FATAL: ";

// Tried in this order; only one prefix is removed from a console text.
constexpr std::array<std::string_view, 6> kConsolePrefixes = {
    "SKIP: ", "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: ", "FATAL: "};

std::string_view WithoutLevelPrefix(std::string_view text) {
  for (std::string_view prefix : kConsolePrefixes) {
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  }
  return text;
}

}  // namespace

void DiagnosticLog::InsertText(std::string_view piece) {
  // Only instance 0 reports; for another number the insertions do nothing.
  if (instanceNumber_ != 0) return;
  const bool endsEntry = piece.find(kEndMarker) != std::string_view::npos;
  // The marker is cut off by length, so it must stand last in its piece: "done[end-entry]" prints
  // "done".
  std::string_view consoleText = endsEntry ? piece.substr(0, piece.size() - kEndMarker.size()) : piece;
  consoleText = WithoutLevelPrefix(consoleText);
  if (!consoleText.empty()) console_ << consoleText;

  // This must come before the test of suppressed_, because it sets the level, decides the
  // suppression and may open the line element.
  PrepareXmlText(piece, PieceKind::kText);
  if (!suppressed_ && FileUsable()) file_ << pendingFileText_;

  if (endsEntry) {
    console_ << '\n' << std::flush;
    if (!suppressed_ && FileUsable()) file_ << '\n' << std::flush;
    // Checked after the flush, since a full disk may show only when the buffer is written out.
    CheckFileWritten();
    // The next piece opens a new entry, and the suppression of this one does not carry over to it.
    entryStart_ = true;
    suppressed_ = false;
  }
}

void DiagnosticLog::CheckFileWritten() {
  if (file_.is_open() && file_.fail()) ReportLostWrite("diagnostics file", fileName_);
}

DiagnosticLog& DiagnosticLog::operator<<(std::string_view data) {
  if (instanceNumber_ != 0) return *this;
  // Within an open entry the same words are plain data and are printed with their prefix.
  const bool fatalHead = entryStart_ && data.starts_with(kFatalPrefix);
  console_ << (fatalHead ? data.substr(kFatalPrefix.size()) : data);
  // The data goes in with its prefix, which PrepareXmlText removes itself for a fatal head.
  PrepareXmlText(data, fatalHead ? PieceKind::kFatalHead : PieceKind::kData);
  if (!suppressed_ && FileUsable()) file_ << pendingFileText_;
  return *this;
}

void DiagnosticLog::InsertInteger(long long value) {
  if (instanceNumber_ != 0) return;
  console_ << value;
  // An entry may begin with a number, so its line element has to be opened before the value is
  // written.
  PrepareXmlValue();
  if (!suppressed_ && FileUsable()) file_ << value;
}

DiagnosticLog& DiagnosticLog::operator<<(double value) {
  if (instanceNumber_ != 0) return *this;
  console_ << value;
  PrepareXmlValue();
  if (!suppressed_ && FileUsable()) file_ << value;
  return *this;
}

DiagnosticLog& DiagnosticLog::operator<<(decltype(std::setw(0)) width) {
  if (instanceNumber_ != 0) return *this;
  console_ << width;
  // A width holds for the next insertion only. The line start is therefore written first, or it
  // would take the padding meant for the value that follows.
  PrepareXmlValue();
  if (!suppressed_ && FileUsable()) file_ << width;
  return *this;
}

}  // namespace tavrin
