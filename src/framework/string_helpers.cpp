#include "framework/string_helpers.h"

#include <cctype>

namespace tavrin {

void MakePath(std::string_view directory, std::string& fileName) {
  const bool absolute = !fileName.empty() && (fileName[0] == '/' || fileName[0] == '~');
  if (absolute || directory.empty()) return;
  fileName.insert(0, directory);
}

namespace {

// End of the quoted token that opens at pos: just behind its closing quote,
// or the end of the line when the quote is never closed.
std::size_t QuotedTokenEnd(std::string_view line, std::size_t pos) {
  for (std::size_t i = pos + 1; i < line.size(); ++i) {
    if (line[i] != '"') continue;
    const bool escaped = line[i - 1] == '\\' && line[i - 2] != '\\';  // i - 2 >= pos here
    if (!escaped) return i + 1;
  }
  return line.size();
}

}  // namespace

std::size_t Tokenize(std::string_view line, std::string_view delimiters, std::vector<std::string>& tokens,
                     bool keepEmpty) {
  const std::size_t len = line.size();
  const bool quotesAreTokens = delimiters.find('"') == std::string_view::npos;
  std::size_t pos = line.find_first_not_of(delimiters);
  if (pos == std::string_view::npos) {
    if (!keepEmpty) return tokens.size();
    pos = line.find_first_of(delimiters);
  }
  while (pos < len) {
    std::size_t end;
    if (line[pos] == '"' && quotesAreTokens) {
      end = QuotedTokenEnd(line, pos);
    } else {
      end = line.find_first_of(delimiters, pos);
      if (end == std::string_view::npos) end = len;
    }
    tokens.emplace_back(line.substr(pos, end - pos));
    // Behind a quoted token this skips the character after the closing
    // quote, whatever it is.
    pos = end + 1 < len ? line.find_first_not_of(delimiters, end + 1) : std::string_view::npos;
  }
  if (keepEmpty && len > 0 && delimiters.find(line[len - 1]) != std::string_view::npos) tokens.emplace_back();
  return tokens.size();
}

std::size_t FindSubstring(std::string_view text, std::string_view pattern) {
  const std::size_t offset = text.find(pattern);
  return offset == std::string_view::npos ? 0 : offset;
}

std::string& CutSubstring(std::string& text, long start, long n) {
  if (start < 0 || n < 0) return text;
  const auto from = static_cast<std::size_t>(start);
  text = from < text.size() ? text.substr(from, static_cast<std::size_t>(n) + 1) : std::string();
  return text;
}

std::string InsertBeforeExtension(std::string_view fileName, std::string_view text) {
  const std::size_t slash = fileName.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart) dot = fileName.size();
  std::string result(fileName.substr(0, dot));
  result += text;
  result += fileName.substr(dot);
  return result;
}

std::string LayerFileName(std::string_view fileName, int layer) {
  return InsertBeforeExtension(fileName, "_Layer_" + std::to_string(layer));
}

}  // namespace tavrin
