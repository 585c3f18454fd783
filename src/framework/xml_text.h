#pragma once

#include <string>
#include <string_view>

// Text transformations of the XML diagnostics file.

namespace tavrin {

// The file form of a message text: '&', line ends, '<', '>', apostrophes and
// double quotes are escaped in that order, every run of three or more '-'
// becomes "--", and control characters and bytes that are not valid UTF-8
// are replaced by U+FFFD so that the document stays well-formed.
std::string EscapeXmlText(std::string_view text);

// The text with every byte sequence that is not valid UTF-8, and every
// character that XML 1.0 does not allow (control characters other than tab,
// line feed and carriage return, U+FFFE, U+FFFF), replaced by U+FFFD.
std::string ReplaceNonXmlCharacters(std::string_view text);

// Local date and time as year-month-dayThour:minute:second.
std::string LocalTimestamp();

}  // namespace tavrin
