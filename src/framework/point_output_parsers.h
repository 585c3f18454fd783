#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Readers of the key-value text of the point output section: a key, "=",
// the value, ";". Keys are plain, case-sensitive substrings found anywhere
// in the text, so a key also matches inside a longer word. The value runs
// from the first "=" after the key to the first ";" after that "=" (to the
// end of the text without one).

namespace tavrin {

// A key that is missing, or a value that is not what its key needs. The
// point output ends the run on it with its syntax code.
class SpecialOutputSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The int of the first occurrence of the key (its first word, all digits).
int ParseIntValue(std::string_view text, std::string_view key);
// The first white-space-delimited word of the value of the key's first occurrence.
std::string ParseWordValue(std::string_view text, std::string_view key);
// The numbers of the value of the key's last occurrence, separated by tabs,
// blanks, line ends, ";" or ","; empty when the key does not occur.
std::vector<double> ParseRealList(std::string_view text, std::string_view key);
std::vector<int> ParseIntList(std::string_view text, std::string_view key);
// The text after the first "{" up to and including the first "}" after it;
// the text loses everything up to and including its first "}". A text
// without such a pair is a syntax error (and stays as it is).
std::string ExtractBraceBlock(std::string& text);

}  // namespace tavrin
