/*
 * Turns arbitrary bytes into text that can stand in an XML document, and supplies a time stamp.
 * Escaping first repairs the encoding, so the later replacements work on valid UTF-8, and shortens
 * dash runs last.
 */
#include "framework/xml_text.h"

#include <ctime>

namespace tavrin {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence that starts at text[pos] and encodes a
// character allowed in XML 1.0, or 0 when there is none.
std::size_t ValidXmlCharacterLength(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    const bool control = lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r';
    return control ? 0 : 1;
  }
  std::size_t length = 0;
  char32_t codePoint = 0;
  // C0 and C1 could only begin overlong forms and leads above F4 would pass U+10FFFF, so they end
  // in the last branch, as stray continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuationByte(byte)) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  const bool nonCharacter = codePoint == 0xFFFE || codePoint == 0xFFFF;
  if (overlong || surrogate || nonCharacter || codePoint > 0x10FFFF) return 0;
  return length;
}

void ReplaceAll(std::string& text, char from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      result += to;
    } else {
      result += c;
    }
  }
  text.swap(result);
}

// Every run of three or more '-' shrinks to "--": the same result as
// removing the first '-' of a "---" again and again.
void ShortenDashRuns(std::string& text) {
  std::string result;
  result.reserve(text.size());
  std::size_t run = 0;
  for (char c : text) {
    run = c == '-' ? run + 1 : 0;
    if (run <= 2) result += c;
  }
  text.swap(result);
}

}  // namespace

std::string ReplaceNonXmlCharacters(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = ValidXmlCharacterLength(text, pos);
    if (length == 0) {
      result += kReplacementCharacter;
      // Only one byte is skipped, so a valid character right after a broken sequence is still
      // found: E2 82 followed by A gives two replacement characters and then A.
      ++pos;
    } else {
      result.append(text.substr(pos, length));
      pos += length;
    }
  }
  return result;
}

std::string EscapeXmlText(std::string_view text) {
  std::string result = ReplaceNonXmlCharacters(text);
  // This must come first: after the other replacements it would escape their own ampersands,
  // turning "&lt;" into "&amp;lt;".
  ReplaceAll(result, '&', "&amp;");
  ReplaceAll(result, '\n', ";");
  ReplaceAll(result, '<', "&lt;");
  ReplaceAll(result, '>', "&gt;");
  ReplaceAll(result, '\'', "&apos;");
  ReplaceAll(result, '"', "&quot;");
  ShortenDashRuns(result);
  return result;
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's structure, so threads do not share a static result as with
  // localtime.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

}  // namespace tavrin
