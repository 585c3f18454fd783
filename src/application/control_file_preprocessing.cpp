/*
 * Turns a control file into a copy in which symbols are replaced by their values. CompileSymbols
 * reads the file twice: the first pass collects the "$set" definitions through DefineSymbol, the
 * second substitutes them line by line and writes the copy. An ordinary line may therefore use a
 * symbol defined further down, while a definition can use only symbols defined above it. Both
 * passes share SubstituteWithLimit, which also strips comments and stops cycles. Errors are logged
 * with their line number where one applies and thrown as ModelError.
 */
#include "application/control_file_preprocessing.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "framework/file_handle.h"
#include "framework/input_file.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {

constexpr std::string_view kSetKeyword = "$set";
constexpr char kRule[] = "\n-----------------------------------------------------------\n";

// isspace is undefined for negative values other than EOF, which a plain char above 127 can have,
// hence the cast.
bool IsWhiteSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads the next piece of a line: up to its line end (included) or
// kLinePieceLength characters. False at the end of the file.
bool ReadLinePiece(std::FILE* file, std::string& piece) {
  piece.clear();
  int c;
  // The length is tested before getc, so a full piece does not swallow the first character of the
  // next one. An empty line still holds its line end, so an empty piece means that nothing more
  // could be read.
  while (piece.size() < kLinePieceLength && (c = std::getc(file)) != EOF) {
    piece += static_cast<char>(c);
    if (c == '\n') break;
  }
  return !piece.empty();
}

std::vector<std::string> FirstWords(std::string_view text, std::size_t count) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (words.size() < count) {
    while (pos < text.size() && IsWhiteSpace(text[pos])) ++pos;
    // A text that runs out gives fewer words than asked for, so callers must check the count.
    if (pos == text.size()) break;
    const std::size_t start = pos;
    while (pos < text.size() && !IsWhiteSpace(text[pos])) ++pos;
    words.emplace_back(text.substr(start, pos - start));
  }
  return words;
}

// The symbol name used at offset pos: the word up to the next white space,
// cut at the first "//" and the first ';'.
std::string_view SymbolWordAt(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && !IsWhiteSpace(text[end])) ++end;
  std::string_view word = text.substr(pos, end - pos);
  // The "//" lets text follow a symbol directly: "$dir//sub" yields the name "$dir". When nothing
  // is found, npos keeps the whole word.
  word = word.substr(0, word.find("//"));
  return word.substr(0, word.find(';'));
}

bool ReferencesSymbol(std::string_view value, std::string_view name) {
  for (std::size_t pos = value.find('$'); pos != std::string_view::npos; pos = value.find('$', pos + 1)) {
    // Whole words are compared, so a value with "$ab" does not refer to "$a".
    if (SymbolWordAt(value, pos) == name) return true;
  }
  return false;
}

[[noreturn]] void UndefinedSymbol(DiagnosticLog& log, long lineNumber, const std::string& text) {
  log << "FATAL: \n-----------------------------------------------------------"
      << "\npossible error in control file!\n"
      << "undefined symbol at line " << lineNumber << ":\n"
      << text << "\n"
      << kRule << kEndEntry;
  throw ModelError{error_code::kControlFile};
}

[[noreturn]] void SelfReferringSymbol(DiagnosticLog& log, long lineNumber, std::string_view name) {
  log << "FATAL: \n-----------------------------------------------------------"
      << "\npossible error in control file!\n"
      << "symbol " << name << " refers to itself at line " << lineNumber << kRule << kEndEntry;
  throw ModelError{error_code::kControlFile};
}

[[noreturn]] void TextTooLong(DiagnosticLog& log, long lineNumber, std::size_t limit) {
  log << "FATAL: error in control file, line " << lineNumber << " is longer than " << limit
      << " characters after symbol substitution" << kEndEntry;
  throw ModelError{error_code::kControlFile};
}

std::string& SubstituteWithLimit(DiagnosticLog& log, std::string& text, long lineNumber,
                                 const std::vector<Symbol>& symbols, std::size_t count, std::size_t maxLength) {
  const std::size_t hash = text.find('#');
  if (hash != std::string::npos && hash >= 1) {
    // The character before '#' becomes the line end and the rest is cut off: " a = 5 # note"
    // leaves " a = 5" and a line end. A '#' at offset 0 has no character before it and is left
    // alone.
    text[hash - 1] = '\n';
    text.resize(hash);
  }
  // Definition lines keep their symbols, so they still begin with '$' when CompileSymbols decides
  // which lines to leave out.
  if (text.find(kSetKeyword) != std::string::npos) return text;

  // Only values that themselves hold a '$' can lead back to a text seen
  // before; those texts are remembered to stop a cycle.
  std::unordered_set<std::string> seen;
  // The search starts from the front each time, because an inserted value may itself contain
  // symbols.
  for (std::size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$')) {
    const std::string_view word = SymbolWordAt(text, pos);
    const Symbol* match = nullptr;
    for (std::size_t i = 0; i < count && i < symbols.size(); ++i) {
      // The first definition of a name applies; a later one with the same name is not reached.
      if (symbols[i].name == word) {
        match = &symbols[i];
        break;
      }
    }
    if (match == nullptr) UndefinedSymbol(log, lineNumber, text);
    const bool valueHasSymbols = match->value.find('$') != std::string::npos;
    if (valueHasSymbols && ReferencesSymbol(match->value, match->name)) {
      SelfReferringSymbol(log, lineNumber, match->name);
    }
    // The word is a view into the text and must not be used after this replacement; the lines
    // below rely on the matched symbol instead.
    text.replace(pos, match->name.size(), match->value);
    if (text.size() > maxLength) TextTooLong(log, lineNumber, maxLength);
    // An indirect cycle either comes back to an earlier text, which is caught here, or makes the
    // text grow until the length limit stops it.
    if (valueHasSymbols && !seen.insert(text).second) SelfReferringSymbol(log, lineNumber, match->name);
  }

  // Removes every "//" left in the text, those brought in by values included: with "$dir" as
  // "/data", "$dir//sub" ends as "/datasub".
  for (std::size_t pos = text.find("//"); pos != std::string::npos; pos = text.find("//", pos)) {
    text.erase(pos, 2);
  }
  return text;
}

bool IsNanOrInfText(std::string_view value) {
  for (std::string_view word : {"inf", "nan", "INF", "NAN", "Inf", "Nan"}) {
    if (value.find(word) != std::string_view::npos) return true;
  }
  return false;
}

bool IsCompleteNumber(const std::string& value) {
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  // strtod stops at the first character it cannot use, so "5.0" counts as a number and "5.0m" does
  // not.
  return *end == '\0';
}

// Two symbols with one non-numeric value are likely a copy-and-paste slip.
void WarnAboutEqualValues(DiagnosticLog& log, const std::vector<Symbol>& symbols) {
  // Expects the newest symbol last and already substituted, so that final values are compared. It
  // only informs; the run goes on.
  const Symbol& defined = symbols.back();
  if (symbols.size() < 2 || IsNanOrInfText(defined.value) || IsCompleteNumber(defined.value)) return;
  for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
    if (symbols[i].value != defined.value) continue;
    log << "INFO: \n------------------------ WARNING --------------------------"
        << "\npossible error in control file!\n"
        << "content of symbol " << symbols[i].name << " is the same as symbol " << defined.name
        << ", \n (which is: " << defined.value << ").\n"
        << "this may lead to collusions!"
        << "\n-----------------------------------------------------------\n"
        << kEndEntry;
  }
}

void CheckSymbolWord(DiagnosticLog& log, long lineNumber, const std::string& word, std::size_t limit) {
  if (word.size() <= limit) return;
  log << "FATAL: error in control file, line " << lineNumber << ": the word " << word << " of a symbol definition"
      << " is longer than " << limit << " characters" << kEndEntry;
  throw ModelError{error_code::kControlFile};
}

// A "$set" line: keyword, name, equals sign and value.
void DefineSymbol(DiagnosticLog& log, const std::string& line, long lineNumber, std::vector<Symbol>& symbols) {
  // Words are split at white space, so a value cannot contain blanks, and whatever follows the
  // fourth word is ignored. "$set $a=5" has too few words and ends the run.
  const std::vector<std::string> words = FirstWords(line, 4);
  if (words.size() < 4) {
    log << "FATAL: error in control file, incomplete symbol definition at line " << lineNumber << ":\n"
        << line << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  CheckSymbolWord(log, lineNumber, words[0], kMaxSymbolKeywordLength);
  CheckSymbolWord(log, lineNumber, words[1], kMaxSymbolTextLength);
  CheckSymbolWord(log, lineNumber, words[2], kMaxSymbolKeywordLength);
  CheckSymbolWord(log, lineNumber, words[3], kMaxSymbolTextLength);
  if (symbols.size() >= kMaxSymbols) {
    log << "FATAL: error in control file, more than " << kMaxSymbols << " symbols (line " << lineNumber << ")"
        << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  // Stored before the substitution, so that a value naming its own symbol is reported as
  // self-referring and not as undefined.
  symbols.push_back(Symbol{words[1], words[3]});
  // A separate copy, because the substitution changes its text while reading the values in the
  // symbol list.
  std::string value = words[3];
  SubstituteWithLimit(log, value, lineNumber, symbols, symbols.size(), kMaxSymbolTextLength);
  symbols.back().value = std::move(value);
  WarnAboutEqualValues(log, symbols);
}

void CloseChecked(DiagnosticLog& log, FileHandle& file, const std::string& name) {
  // Buffered text may be written only on closing, so a failure here must end the run before the
  // name of the copy is returned.
  if (file.Close()) return;
  log << "FATAL: error closing " << name << kEndEntry;
  throw ModelError{error_code::kFileClose};
}

}  // namespace

std::string PreprocessedCopyName(const std::string& controlFileName, int instanceNumber) {
  // For "model.ctl" and instance 0 this gives "model.ctl_0.$$$".
  return controlFileName + "_" + std::to_string(instanceNumber) + ".$$$";
}

std::string& SubstituteSymbols(DiagnosticLog& log, std::string& text, long lineNumber,
                               const std::vector<Symbol>& symbols, std::size_t count) {
  return SubstituteWithLimit(log, text, lineNumber, symbols, count, kMaxLineLength);
}

std::string CompileSymbols(DiagnosticLog& log, const std::string& controlFileName) {
  log << "compiling symbols in control file " << controlFileName << kEndEntry;
  const std::string copyName = PreprocessedCopyName(controlFileName, 0);

  // Only a regular file: a device such as /dev/zero would be copied without end.
  FileHandle control = OpenInputFile(controlFileName);
  if (!control) {
    log << "FATAL: error opening " << controlFileName << kEndEntry;
    throw ModelError{error_code::kFileOpen};
  }

  std::vector<Symbol> symbols;
  std::string piece;
  long lineNumber = 0;
  while (ReadLinePiece(control.get(), piece)) {
    // Counts pieces rather than lines: after a line longer than kLinePieceLength the reported
    // numbers run ahead of those in an editor.
    ++lineNumber;
    if (piece[0] == '#') continue;
    // The blank in front gives a '#' in the first column a character before it, which the comment
    // cut needs; it is dropped again on writing.
    const std::string line = " " + piece;
    if (line.find(kSetKeyword) != std::string::npos) DefineSymbol(log, line, lineNumber, symbols);
  }

  if (std::fseek(control.get(), 0, SEEK_SET) != 0) {
    log << "FATAL: error rewinding " << controlFileName << kEndEntry;
    throw ModelError{error_code::kFileOpen};
  }
  // A successful fseek resets the end-of-file mark but not an error mark; this clears both for the
  // second pass.
  std::clearerr(control.get());

  // Replaces an earlier copy, and is opened only after all definitions have been accepted.
  FileHandle copy(copyName, "w");
  if (!copy) {
    log << "FATAL: error opening " << copyName << kEndEntry;
    throw ModelError{error_code::kFileOpen};
  }

  lineNumber = 0;
  std::string line;
  while (ReadLinePiece(control.get(), piece)) {
    ++lineNumber;
    line = " " + piece;
    SubstituteSymbols(log, line, lineNumber, symbols, symbols.size());
    // Lines that still begin with '$' are the symbol definitions.
    if (line.size() > 1 && line[1] == '$') continue;
    // Skips the blank added above. A line that was only a comment has shrunk to its line end,
    // which took the place of that blank, so nothing is written for it.
    std::fwrite(line.data() + 1, 1, line.size() - 1, copy.get());
  }

  CloseChecked(log, control, controlFileName);
  CloseChecked(log, copy, copyName);
  return copyName;
}

}  // namespace tavrin
