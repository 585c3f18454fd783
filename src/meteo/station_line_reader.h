#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostic_log.h"

// Text lines of a station file of up to kMaxInputLineBytes, read through a
// large block so that a buffer fill costs a few reads whatever the line
// lengths; a longer line ends the run with the station-file code. The
// reader counts the file offset of the first byte it has not handed out,
// which is where a later pass over the file has to start.

namespace tavrin {

class StationLineReader {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

  // Reads the open stream from its current position, which is `offset`;
  // the name and the log serve the message of a line that is too long.
  StationLineReader(std::FILE* file, long long offset, DiagnosticLog* log, const std::string& fileName);

  // The next line without its newline; false when no byte is left. A last
  // line without a final newline is a line. The view is valid until the
  // next call.
  bool NextLine(std::string_view& line);
  // Skips `count` lines; false when the file ended before.
  bool SkipLines(int count);

  // File offset behind the last line handed out.
  long long Offset() const { return blockOffset_ + static_cast<long long>(pos_); }

 private:
  bool Refill();
  void CheckLongLine() const;

  std::FILE* file_;
  DiagnosticLog* log_;
  const std::string& fileName_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  long long blockOffset_;  // file offset of block_[0]
  std::string longLine_;   // a line that runs over the end of a block
};

}  // namespace tavrin
