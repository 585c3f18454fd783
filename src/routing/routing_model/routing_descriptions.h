#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/zone_table.h"
#include "routing/channel/routing_channel.h"
#include "routing/channel/waterlevel_discharge_table.h"

// The routing descriptions of [routing_model]. A description starts with a
// line that contains "TG" and goes on over the following lines that contain
// "SUMTRIB", "OL", "AL", "ZL" or "SP" but not "TG"; its lines are joined
// without a separator. The first line with none of the six tokens ends the
// list. Tokens are case-sensitive substrings anywhere in the text:
//     TG <code> ... = <catchment area [km2]> ... = <area factor>
//     OL <code> followed by ten values, each after the next "="
//     SUMTRIB <code>&<member>&<member> ... ten values
//     ZL <code> ... = constant <m3/s> | extern <file> <start row> <column> | intern, ten values
//     AL <code> ... = <mode> ...     an abstraction (routing/reservoirs/abstraction.h)
//     SP <code> ... file = ... V0 = ... C0 = ... dTmin = ...   a reservoir
// The ten values of a reach are kh, kv, B, Bv, T, M, Mv, I, L and AE
// (routing/channel/waterlevel_discharge_table.h). The descriptions are
// parsed once into records; the routing step sees no text.

namespace tavrin::routing {

// Lines of the descriptions keep at most this many characters before the
// line end.
inline constexpr std::size_t kLongestDescriptionLine = 1198;
// Members that may follow the code of a grouped entry.
inline constexpr int kMostMembers = 9;

// Occurrences of the six tokens in a text.
struct TokenCounts {
  int tributaries = 0;   // "OL"
  int groups = 0;        // "SUMTRIB"
  int members = 0;       // "&"
  int inflows = 0;       // "ZL"
  int abstractions = 0;  // "AL"
  int reservoirs = 0;    // "SP"

  TokenCounts& operator+=(const TokenCounts& other);
};

// Number of occurrences of the token in the text, overlapping ones
// included ("&" counts single characters).
int CountToken(std::string_view text, std::string_view token);
TokenCounts CountTokens(std::string_view text);
// Whether the line holds "TG" or one of the five tokens of the entries.
bool HasAnyToken(std::string_view line);

// A tributary ("OL") or a grouped tributary ("SUMTRIB") of a description.
struct ReachEntry {
  int number = 0;            // element number in the description (OL first, then SUMTRIB, ZL)
  int code = 0;              // subbasin code
  std::vector<int> members;  // the '&' codes of a grouped entry
  ReachParameters reach;
};

struct InflowEntry {
  int number = 0;  // element number
  int code = 0;    // inflow code, 1..number of inflows of the model
  InflowMode mode = InflowMode::kConstant;
  std::string fileName;   // extern: the daily file
  int startRow = 0;       // extern: the row where the search for the start date begins
  int column = 0;         // extern: the value column
  double constant = 0.0;  // constant: the inflow [m3/s]
  ReachParameters reach;
};

struct RoutingDescription {
  int number = 0;             // 1..N_TG in the order of the control file
  int tgCode = 0;             // the routed subbasin
  double tgArea = 0.0;        // catchment area as given [km2]
  double tgAreaFactor = 0.0;  // the outlet's depths refer to tgArea / tgAreaFactor
  TokenCounts counts;
  std::vector<ReachEntry> tributaries;
  std::vector<ReachEntry> groups;
  std::vector<InflowEntry> inflows;
  std::string text;  // the joined description, read again for its "AL" and "SP" blocks
};

// What the first pass over the descriptions found.
struct DescriptionCount {
  int descriptions = 0;
  TokenCounts counts;     // over all descriptions
  std::size_t start = 0;  // text position of the first description line
};

// Counts the descriptions from the reading position on and leaves the file
// after the line that ended them. The end of the file before that line
// ends the run (38); so does a line too long for the line buffer (40).
DescriptionCount CountDescriptions(ControlFile& file, DiagnosticLog* log);
// The eight count lines of the log.
void LogDescriptionCounts(DiagnosticLog* log, const DescriptionCount& count);

// The second pass: the texts of the descriptions, one after the other,
// from the position the first pass started at.
class DescriptionReader {
 public:
  // Ends the run (38) when the file holds no line at the start.
  DescriptionReader(ControlFile& file, DiagnosticLog* log, std::size_t start);
  // Whether another description follows.
  bool HasNext() const;
  // The joined text of the next description (38 when the file ends right
  // after one of its lines).
  std::string Next();
  int Read() const { return read_; }
  // Ends the run (38) when the pass read fewer descriptions than counted.
  void ExpectDescriptions(int counted) const;

 private:
  bool ReadLine();
  ControlFile& file_;
  DiagnosticLog* log_;
  std::string line_;  // the current line, without its line end
  int read_ = 0;
};

// Parses description `number` from its text. modelInflows: the number of
// inflows of the whole model. Each entry's codes are checked against the
// zones (41) and the inflow count (42); a missing "=" or number, and an
// area factor not above 0, end the run with 17. The abstractions and
// reservoirs (lakes with the lake switch on) are read from the text by the
// channel.
RoutingDescription ParseDescription(std::string_view text, int number, const ZoneTable& zones, int modelInflows,
                                    DiagnosticLog* log);

}  // namespace tavrin::routing
