#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/model_object.h"
#include "framework/tracer_info.h"

// The substance-transport configuration: up to 9 tracers read from the
// required control-file section [substance_transport], one line per tracer
// with its keywords in any order. The object owns the TracerInfo records;
// every other user reads them.

namespace tavrin {

namespace error_code {
inline constexpr int kTracerParameters = 56;      // a tracer line lacks a keyword or has an unreadable value
inline constexpr int kTooManyTracers = 58;        // more than 9 tracers
inline constexpr int kDuplicateTracerName = 59;   // two tracers share their 3-character name
inline constexpr int kTracerConfiguration = 103;  // any other failure while reading the tracers
}  // namespace error_code

class tracer_ini_class : public modelobject {
 public:
  // Reads [substance_transport] of the control file (opened and closed
  // here) and hands back the tracer count and the records 0..count (record
  // 0 stays empty; nullptr when there are no tracers). A failure logs its
  // entry and throws ModelError with its code; the outputs stay unset.
  tracer_ini_class(DiagnosticLog* log, std::string controlFileName, int unused, int& tracerCount,
                   const TracerInfo*& tracers, bool writeAsciiGrids, bool writeDoubleGrids, std::string inputDirectory,
                   std::string outputDirectory, const PartitionTables* partitionTables, int spinUp,
                   const HruList* hrus);

  int TracerCount() const { return tracerCount_; }
  // Records 0..TracerCount(); record 0 is empty.
  const std::vector<TracerInfo>& Tracers() const { return tracers_; }

  void ReleaseMemory() override;

 private:
  // The reading of the constructor; the records it returns are 0..count.
  std::vector<TracerInfo> ReadSubstanceTransport();
  // Reads the next line as the tracer at the position (1-based) of the
  // count; its name must differ from the earlier tracers'.
  TracerInfo ReadTracer(const std::vector<TracerInfo>& earlier, int position, int count);

  int tracerCount_ = 0;
  std::vector<TracerInfo> tracers_;
};

}  // namespace tavrin
