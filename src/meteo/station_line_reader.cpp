/*
 * Splits an open stream into lines block by block. A line lying within one block is handed out as
 * a view into it without copying, while one that crosses a block end is first gathered in a
 * string. The block is refilled only once it is used up, which keeps the reported offset exact.
 */
#include "meteo/station_line_reader.h"

#include <cstring>

#include "framework/fatal_error.h"
#include "framework/input_file.h"
#include "meteo/station_file.h"

namespace tavrin {

StationLineReader::StationLineReader(std::FILE* file, long long offset, DiagnosticLog* log, const std::string& fileName)
    : file_(file), log_(log), fileName_(fileName), block_(kBlockBytes), blockOffset_(offset) {}

void StationLineReader::CheckLongLine() const {
  if (longLine_.size() <= kMaxInputLineBytes) return;
  FailWith(log_, error_code::kStationFile, "FATAL: station file ", fileName_, ": a line longer than ",
           kMaxInputLineBytes, " bytes (16 MiB)");
}

bool StationLineReader::Refill() {
  // Uses the old end_, so it must run before the read replaces it; the first call adds 0.
  blockOffset_ += static_cast<long long>(end_);
  pos_ = 0;
  end_ = std::fread(block_.data(), 1, block_.size(), file_);
  return end_ > 0;
}

bool StationLineReader::NextLine(std::string_view& line) {
  if (pos_ == end_ && !Refill()) return false;
  const char* start = block_.data() + pos_;
  const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
  if (newline != nullptr) {
    line = std::string_view(start, static_cast<std::size_t>(newline - start));
    pos_ += line.size() + 1;
    return true;
  }
  // The line goes on in the next block(s): gather it.
  longLine_.assign(start, end_ - pos_);
  pos_ = end_;
  while (Refill()) {
    const char* next = block_.data();
    const auto* found = static_cast<const char*>(std::memchr(next, '\n', end_));
    if (found != nullptr) {
      longLine_.append(next, found);
      // A line with 10 bytes in the first block and its newline at index 4 of the next has 14
      // bytes, and reading goes on at index 5.
      pos_ = static_cast<std::size_t>(found - next) + 1;
      CheckLongLine();
      break;
    }
    longLine_.append(next, end_);
    pos_ = end_;
    CheckLongLine();
  }
  line = longLine_;
  return true;
}

bool StationLineReader::SkipLines(int count) {
  std::string_view line;
  for (int i = 0; i < count; ++i) {
    if (!NextLine(line)) return false;
  }
  return true;
}

}  // namespace tavrin
