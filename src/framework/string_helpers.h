#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by the readers of the program.

namespace tavrin {

// Prefixes a relative file name with the directory (plain concatenation, so
// directories end with '/'). A name beginning with '/' or '~' is absolute
// and stays as it is, as does any name when there is no directory.
void MakePath(std::string_view directory, std::string& fileName);

// Appends the tokens of the line to the list and returns the list's size.
// Runs of delimiters count as one separator and leading ones are skipped.
// A token that begins with a double quote (when the quote is no delimiter)
// runs to its closing quote, which a backslash escapes unless that backslash
// is itself escaped; it keeps its quotes and backslashes. An unclosed quote
// runs to the end of the line. With keepEmpty, a line that ends with a
// delimiter gives a last, empty token.
std::size_t Tokenize(std::string_view line, std::string_view delimiters, std::vector<std::string>& tokens,
                     bool keepEmpty);

// Offset of the first occurrence of the pattern, 0 when absent (callers that
// must tell a hit at offset 0 from absence put a blank in front).
std::size_t FindSubstring(std::string_view text, std::string_view pattern);

// Keeps the n + 1 characters from offset start (fewer at the end of the
// text); negative arguments leave the text unchanged.
std::string& CutSubstring(std::string& text, long start, long n);

// True when both texts are equal after converting ASCII letters to upper
// case (the "C" locale's rule; other bytes compare as they are).
// Inline: the comparison runs for every variable an expression reads.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The file name with the text inserted before the extension of its last
// path component ("out/etp.asc" + "_Layer_1" gives "out/etp_Layer_1.asc");
// a last component without a dot gets the text appended. Dots in the
// directory part are left alone.
std::string InsertBeforeExtension(std::string_view fileName, std::string_view text);

// The file name of one layer's grid: "_Layer_<layer>" inserted as above.
std::string LayerFileName(std::string_view fileName, int layer);

}  // namespace tavrin
