#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "framework/tracer_info.h"

// The output rows of reservoirs and abstractions: three header lines
// (header, "reservoir_N" or "abstraction_N", header) written when the
// element is set up, then one row per dated step,
//     "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf" year, month, day, hour, "\t%lg" per value,
// kept in a buffer of about 2 MiB and appended in bulk.

namespace tavrin {

class DiagnosticLog;

namespace error_code {
inline constexpr int kElementFileCreate = 37;  // an element's output file cannot be created
inline constexpr int kElementFileAppend = 65;  // an element's output file cannot be opened for appending
}  // namespace error_code

namespace routing {

// What the channel hands to each of its abstractions and reservoirs.
struct ElementSettings {
  DiagnosticLog* log = nullptr;
  std::span<const TracerInfo> tracerInfo;  // [t], t = 1..n
  int tracers = 0;                         // n
  double dt = 60.0;                        // routing step [min]
  std::string outputDirectory;             // prefixed to the output file names
};

// Bytes of the row buffer.
inline constexpr std::size_t kElementBufferBytes = 2097152;

class ElementRows {
 public:
  // Rows of `width` doubles (4 date values included): capacity =
  // floor(kElementBufferBytes / (8 * width)), at least 1.
  void Size(std::size_t width);
  std::size_t Capacity() const { return capacity_; }
  std::size_t Stored() const { return stored_; }
  bool Full() const { return stored_ >= capacity_; }
  void Store(int year, int month, int day, int hour, std::span<const double> values);

  // Appends the stored rows to the file, logging "flushing to disk: ..."
  // first; nothing without rows. 65 when the file cannot be opened for
  // appending, 11 when a write or the close fails.
  void Flush(DiagnosticLog* log, const std::string& fileName);

  // The rows as they are written.
  std::string Text() const;

 private:
  std::vector<double> values_;  // capacity * width
  std::size_t width_ = 0;
  std::size_t perRow_ = 0;  // values of the stored rows
  std::size_t capacity_ = 0;
  std::size_t stored_ = 0;
};

// Creates the file (replacing an old one) with its three header lines;
// 37 with "FATAL: error opening <file> for <element> <N>" when it cannot be
// created, 11 when the write or the close fails.
void CreateElementFile(DiagnosticLog* log, const std::string& fileName, const std::string& header,
                       const std::string& element, int number);

}  // namespace routing
}  // namespace tavrin
