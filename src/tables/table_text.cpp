/*
 * Cuts keyed values and brace blocks out of control-file text; a value comes back as a view into
 * the caller's text, which must outlive it.
 */
#include "tables/table_text.h"

namespace tavrin::table_text {

std::optional<std::string_view> FindKeyValue(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t equals = text.find('=', at);
  if (equals == std::string_view::npos) return std::string_view();
  const std::size_t semicolon = text.find(';', at);
  const std::size_t begin = equals + 1;
  // For key "a", "a; b = 2;" yields " 2;", since the first ";" precedes the "=".
  if (semicolon == std::string_view::npos || semicolon < equals) return text.substr(begin);
  return text.substr(begin, semicolon - begin);
}

std::optional<std::string> ReadLine(ControlFile& file) {
  std::string line = file.ReadRestOfLine();
  if (line.empty()) return std::nullopt;  // a line that exists holds at least its line end
  return line;
}

bool CollectBlock(ControlFile& file, std::string& text) {
  // Text already holding "}" reads nothing; on failure the lines appended so far remain.
  while (text.find('}') == std::string::npos) {
    std::optional<std::string> line = ReadLine(file);
    if (!line) return false;
    text += *line;
  }
  return true;
}

}  // namespace tavrin::table_text
