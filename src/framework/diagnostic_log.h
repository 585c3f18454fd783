#pragma once

#include <concepts>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>

// The one reporting channel of the program. A message is a chain of
// insertions ended by kEndEntry:
//
//     log << "FATAL: error opening " << fileName << kEndEntry;
//
// Text pieces are string literals: only they may carry a level prefix
// ("FATAL: ", "ERROR: ", "WARNING: ", "INFO: ", "DEBUG: ", "SKIP: ") or the
// end marker. Everything that comes from outside the program (file names,
// words of a control file) is inserted as std::string or std::string_view
// and is data: it never opens a new entry or ends one, and sets no level,
// with one exception: a string that begins an entry with "FATAL: " makes it
// a fatal entry, so that no fatal message is filtered out of the file
// whatever type carries its head (a named constant, say).
//
// The console receives every message without its prefix; the XML
// diagnostics file receives one <line> element per entry up to the level
// chosen on the command line.

namespace tavrin {

inline constexpr char kEndEntry[] = "[end-entry]";
inline constexpr char kDefaultDiagnosticsFile[] = "Tavrin_Diag.xml";

// A text piece of the program's own that is chosen at run time among
// literals (a message table, say); it can only be made from a literal.
class TextPiece {
 public:
  template <std::size_t N>
  constexpr TextPiece(const char (&text)[N]) : text_(text) {}  // NOLINT: converts from literals on purpose
  constexpr std::string_view View() const { return text_; }

 private:
  std::string_view text_;
};

enum class DiagLevel : int { Fatal = 0, Error = 1, Warning = 2, Info = 3, Debug = 4, Skip = 5 };

class DiagnosticLog {
 public:
  // Opens the diagnostics file (an empty name selects the default file,
  // an unusable name falls back to it) and writes the document header and
  // the start line. Throws ModelError 320 when no file can be opened.
  DiagnosticLog(const std::string& fileName, int diagnosticsLevel, std::ostream& console = std::cout);
  ~DiagnosticLog();
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  // A text piece of the program's own (a literal).
  template <std::size_t N>
  DiagnosticLog& operator<<(const char (&text)[N]) {
    InsertText(std::string_view(text));
    return *this;
  }
  DiagnosticLog& operator<<(TextPiece text) {
    InsertText(text.View());
    return *this;
  }
  // Data: names and words from outside, written as they are.
  DiagnosticLog& operator<<(const std::string& data) { return *this << std::string_view(data); }
  DiagnosticLog& operator<<(std::string_view data);

  DiagnosticLog& operator<<(double value);
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) DiagnosticLog& operator<<(T value) {
    InsertInteger(static_cast<long long>(value));
    return *this;
  }
  DiagnosticLog& operator<<(decltype(std::setw(0)) width);

  // Writes the end of the document and closes the file. Called once by
  // whoever ends the process; the destructor calls it when nobody did.
  void CloseDiagnostics();

  const std::string& FileName() const { return fileName_; }
  int DiagnosticsLevel() const { return diagnosticsLevel_; }

 private:
  // How a piece is taken: a text piece may set the level and end the
  // entry; data only carries text, except a fatal head at an entry's start.
  enum class PieceKind { kText, kData, kFatalHead };

  void InsertText(std::string_view piece);
  void InsertInteger(long long value);
  void PrepareXmlText(std::string_view piece, PieceKind kind);
  void PrepareXmlValue();
  void WriteLineStart();
  bool FileUsable() const { return file_.is_open() && file_.good(); }
  // Tells standard error once when the file could not be written.
  void CheckFileWritten();
  bool OpenFile();
  void WriteHeader();

  int instanceNumber_ = 0;
  int instanceCount_ = 1;
  std::ofstream file_;
  std::ostream& console_;
  bool entryStart_ = true;
  bool suppressed_ = false;
  int entryLevel_ = 0;
  std::string pendingFileText_;
  std::string fileName_;
  int diagnosticsLevel_ = static_cast<int>(DiagLevel::Debug);
  bool closed_ = false;
};

}  // namespace tavrin
