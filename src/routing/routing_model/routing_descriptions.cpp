/*
 * Turns the routing descriptions of the control file into records in two passes over the same
 * text. The first pass adds up tokens line by line and remembers where it started; the second goes
 * back to that position and joins the lines of each description into one string. A parser then
 * works through one such string and fills a record, with every subbasin and inflow code checked on
 * the way. Both passes share one line reader and one token test, so they agree on where the list
 * ends. Any fault ends the run, so a caller never receives a half-filled record.
 */
#include "routing/routing_model/routing_descriptions.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/model_error.h"
#include "framework/zone_copy.h"
#include "routing/reservoirs/description_stream.h"
#include "routing/routing_model/routing_settings.h"

namespace tavrin::routing {

namespace {

// "&" is not in this list: a line that holds only member codes does not continue a description, it
// ends the list.
constexpr std::string_view kTokens[] = {"TG", "OL", "SUMTRIB", "ZL", "AL", "SP"};
constexpr int kReachValues = 10;

// Builds one description and ends the run on the first fault.
class DescriptionParser {
 public:
  // The stream runs over the caller's text, while the record gets its own copy, which leaves with
  // the result.
  DescriptionParser(std::string_view text, int number, const ZoneTable& zones, int modelInflows, DiagnosticLog* log)
      : stream_(text), zones_(zones), modelInflows_(modelInflows), log_(log) {
    d_.number = number;
    d_.text = std::string(text);
    d_.counts = CountTokens(text);
  }

  // The TG block comes first because the tributary checks compare with its code. Each kind of
  // entry is then searched from the start of the text again, so the kinds may be mixed in the
  // file. Element numbers run on across the kinds: two OL, one SUMTRIB and one ZL get 1, 2, 3 and
  // 4. The record is moved out at the end, so a parser serves for one call only.
  RoutingDescription Parse() {
    ParseTg();
    for (int n = 0; n < d_.counts.tributaries; ++n) d_.tributaries.push_back(ParseReach("OL", false));
    stream_.Rewind();
    for (int n = 0; n < d_.counts.groups; ++n) d_.groups.push_back(ParseReach("SUMTRIB", true));
    stream_.Rewind();
    for (int n = 0; n < d_.counts.inflows; ++n) d_.inflows.push_back(ParseInflow());
    return std::move(d_);
  }

 private:
  // The message quotes the current element number, so the entry parsers raise it before they read
  // anything.
  [[noreturn]] void Missing(std::string_view what, std::string_view element) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, routing description ", d_.number, " (TG ",
             d_.tgCode, "): ", what, " of ", element, " element ", element_, " not found");
  }
  // Values are found by their order alone: each call takes the next one after "=", and the given
  // names serve only the message. Swapping two calls would swap the values unnoticed.
  double ValueOf(std::string_view element, std::string_view what) {
    const std::optional<double> value = stream_.ValueAfterEquals();
    if (!value) Missing(what, element);
    return *value;
  }
  // Code 0 names no subbasin here, even where the zone grid has a zone 0.
  int IndexOf(int code) const { return code < 1 ? 0 : ZonePositionOfCode(zones_, code); }

  void ParseTg() {
    element_ = 0;
    if (!stream_.SkipPast("TG")) Missing("the token", "TG");
    const std::optional<int> code = stream_.Integer();
    if (!code) Missing("the subbasin code", "TG");
    d_.tgCode = *code;
    if (IndexOf(d_.tgCode) == 0) {
      FailWith(log_, error_code::kRoutingSubbasinCode, "FATAL: there is no subbasin with code ", d_.tgCode);
    }
    d_.tgArea = ValueOf("TG", "the catchment area after \"=\"");
    d_.tgAreaFactor = ValueOf("TG", "the area factor after \"=\"");
    // The outlet's depths are divided by the factor.
    if (!(d_.tgAreaFactor > 0.0)) {
      // The negated comparison also catches a NaN, which a plain test for <= 0 would let through.
      FailWith(log_, error_code::kControlFile, "FATAL: error in control file, routing description ", d_.number, " (TG ",
               d_.tgCode, "): the area factor ", d_.tgAreaFactor, " must be above 0");
    }
  }

  // Used for the code of an entry and for each member of a group. The flag changes only the line
  // ends of the messages, not the checks.
  void CheckTributary(int code, bool grouped) {
    if (IndexOf(code) == 0) {
      FailWith(log_, error_code::kRoutingSubbasinCode, "FATAL: there cant be a tributary with code ", code,
               std::string_view(grouped ? " for no subbasin (according to zones)"
                                        : " for no subbasin (according to zones)\n"));
    }
    if (code == d_.tgCode) {
      FailWith(log_, error_code::kRoutingSubbasinCode, "FATAL: subbasin ", d_.tgCode, ": code of tributary ", element_,
               " (", code,
               ") is equal to subbasin code!\nIt is not allowed to rout the outflow of a subbasin back into "
               "\nthe same subbasin. Use a reservoir instead.",
               std::string_view(grouped ? "" : "\n"));
    }
  }

  // Each code lies between one "&" and the next, or the end of the part. In "3&5&12" the marks are
  // at 1 and 3, which gives the pieces "5" and "12"; the text before the first mark is the entry's
  // own code and is passed over here.
  void ReadMembers(ReachEntry& entry) {
    const std::string_view part = stream_.MemberPart();
    std::size_t at = part.find('&');
    while (at != std::string_view::npos) {
      const std::size_t next = part.find('&', at + 1);
      const std::string_view piece = part.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
      int code = 0;
      const auto result = std::from_chars(piece.data(), piece.data() + piece.size(), code);
      // The conversion skips no blanks, so "& 5" fails like an empty piece does, but it stops
      // quietly at the first character after the digits.
      if (result.ec != std::errc{}) {
        Missing("a member code after \"&\"", "SUMTRIB");
      }
      // Tested before the member is added, so nine members pass and the tenth ends the run.
      if (static_cast<int>(entry.members.size()) == kMostMembers) {
        FailWith(log_, error_code::kRoutingSubbasinCode, "FATAL: routing description ", d_.number, " (TG ", d_.tgCode,
                 "): the grouped tributary ", entry.code, " has more than ", kMostMembers, " members");
      }
      CheckTributary(code, true);
      entry.members.push_back(code);
      at = next;
    }
  }

  ReachParameters ReadReach(std::string_view element) {
    double v[kReachValues];
    for (double& value : v) value = ValueOf(element, "a reach value after \"=\"");
    // The values go into the fields in the order they were read; another reach value needs the
    // count, this list and the structure changed together.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
  }

  ReachEntry ParseReach(std::string_view token, bool grouped) {
    ++element_;
    ReachEntry entry;
    entry.number = element_;
    if (!stream_.SkipPast(token)) Missing("the token", token);
    const std::optional<int> code = stream_.Integer();
    if (!code) Missing("the subbasin code", token);
    entry.code = *code;
    CheckTributary(entry.code, grouped);
    // Member codes stand between the entry's code and its ten values, so they must be taken before
    // the stream moves on to the first "=".
    if (grouped) ReadMembers(entry);
    entry.reach = ReadReach(token);
    return entry;
  }

  // The word after "=" decides what is read next without a further "=": one number for constant, a
  // file, row and column for extern, nothing for intern. "= extern flow.txt 5 3" gives start row 5
  // and column 3. The ten reach values follow in all three modes.
  InflowEntry ParseInflow() {
    ++element_;
    InflowEntry entry;
    entry.number = element_;
    if (!stream_.SkipPast("ZL")) Missing("the token", "ZL");
    const std::optional<int> code = stream_.Integer();
    if (!code) Missing("the inflow code", "ZL");
    entry.code = *code;
    if (entry.code > modelInflows_) {
      FailWith(log_, error_code::kRoutingInflowCode, "FATAL: there is/are only ", modelInflows_,
               " inflow(s) for the entire basin,\n but the codes ranges from 1 to at least ", entry.code,
               "! in routing_model");
    }
    // The inflow's position in the runoff follows the subbasins.
    if (entry.code < 1) {
      // With 12 subbasins, inflow 1 has position 13; code 0 would land on 12, the last subbasin.
      FailWith(log_, error_code::kRoutingInflowCode, "FATAL: the inflow code ", entry.code, " of routing description ",
               d_.number, " (TG ", d_.tgCode, ") must lie between 1 and ", modelInflows_, " in routing_model");
    }
    const std::optional<std::string> mode = stream_.WordAfterEquals();
    if (!mode) Missing("the inflow mode after \"=\"", "ZL");
    if (*mode == "constant") {
      entry.mode = InflowMode::kConstant;
      const std::optional<double> value = stream_.Real();
      if (!value) Missing("the constant inflow", "ZL");
      entry.constant = *value;
    } else if (*mode == "extern") {
      entry.mode = InflowMode::kExternal;
      const std::optional<std::string> file = stream_.Word();
      if (!file) Missing("the inflow file", "ZL");
      entry.fileName = *file;
      const std::optional<int> row = stream_.Integer();
      if (!row) Missing("the start row", "ZL");
      const std::optional<int> column = stream_.Integer();
      if (!column) Missing("the value column", "ZL");
      entry.startRow = *row;
      entry.column = *column;
    } else if (*mode == "intern") {
      entry.mode = InflowMode::kInternal;
    } else {
      FailWith(log_, error_code::kRoutingInflowCode, "FATAL: the modus \"", *mode, "\" is not supported for inflow ",
               entry.code);
    }
    entry.reach = ReadReach("ZL");
    return entry;
  }

  DescriptionStream stream_;
  const ZoneTable& zones_;
  int modelInflows_;
  DiagnosticLog* log_;
  RoutingDescription d_;
  int element_ = 0;
};

// Reads the next line of the file without its line end; false when the
// text has ended. A line of a description must fit the line buffer.
bool ReadDescriptionLine(ControlFile& file, DiagnosticLog* log, std::string& line) {
  if (file.AtEnd() || file.PeekCharacter() < 0) return false;
  line = file.ReadRestOfLine();
  const bool ended = !line.empty() && line.back() == '\n';
  if (ended) line.pop_back();
  // Removed after the newline, so "OL 3\r\n" becomes "OL 3" and files with either line end give
  // the same text.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The length counts without the line end, and only for lines with a token: a longer line without
  // one merely closes the list.
  if (line.size() > kLongestDescriptionLine && HasAnyToken(line)) {
    FailWith(log, error_code::kRoutingLineTooLong, "FATAL: string is too long (max. ", 1200, " chars):\n", line);
  }
  return true;
}

}  // namespace

// A new counter must be added here too, or the totals over all descriptions leave it out.
TokenCounts& TokenCounts::operator+=(const TokenCounts& other) {
  tributaries += other.tributaries;
  groups += other.groups;
  members += other.members;
  inflows += other.inflows;
  abstractions += other.abstractions;
  reservoirs += other.reservoirs;
  return *this;
}

int CountToken(std::string_view text, std::string_view token) {
  // An empty token would match at every position.
  if (token.empty()) return 0;
  int count = 0;
  // The search resumes one character after the last hit, so "AA" is found twice in "AAA".
  for (std::size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, at + 1)) ++count;
  return count;
}

TokenCounts CountTokens(std::string_view text) {
  TokenCounts c;
  c.tributaries = CountToken(text, "OL");
  c.groups = CountToken(text, "SUMTRIB");
  c.members = CountToken(text, "&");
  c.inflows = CountToken(text, "ZL");
  c.abstractions = CountToken(text, "AL");
  c.reservoirs = CountToken(text, "SP");
  return c;
}

bool HasAnyToken(std::string_view line) {
  for (std::string_view token : kTokens) {
    if (line.find(token) != std::string_view::npos) return true;
  }
  return false;
}

DescriptionCount CountDescriptions(ControlFile& file, DiagnosticLog* log) {
  DescriptionCount count;
  // Taken before the first line is read, because the second pass has to start at this same line.
  count.start = file.Position();
  std::string line;
  for (;;) {
    if (!ReadDescriptionLine(file, log, line)) {
      FailWith(log, error_code::kRoutingDescriptionRead,
               "FATAL: error reading a routing description from control file! (eof reached).");
    }
    if (!HasAnyToken(line)) break;
    // A line counts as one description however often it holds "TG", just as the second pass treats
    // it.
    if (line.find("TG") != std::string::npos) ++count.descriptions;
    count.counts += CountTokens(line);
  }
  return count;
}

// A group's own code is a tributary like its members, but the whole group shares one channel. Two
// OL and one SUMTRIB with three members make 2 + 3 + 1 = 6 tributaries in 2 + 1 = 3 channels.
void LogDescriptionCounts(DiagnosticLog* log, const DescriptionCount& count) {
  if (log == nullptr) return;
  const TokenCounts& c = count.counts;
  *log << "number inbetween areas (routings)    : " << count.descriptions << kEndEntry;
  *log << "number tributaries  total      (OL)  : " << c.tributaries + c.members + c.groups << kEndEntry;
  *log << " - flowing into another at the end   : " << c.tributaries << kEndEntry;
  *log << " - flowing into another at the start : " << c.members + c.groups << kEndEntry;
  *log << "so the total of routingchannels is   : " << c.tributaries + c.groups << kEndEntry;
  *log << "number of inflows              (ZL)  : " << c.inflows << kEndEntry;
  *log << "number of abstractions         (AL)  : " << c.abstractions << kEndEntry;
  *log << "number reservoirs              (SP)  : " << c.reservoirs << kEndEntry;
}

// Reads one line ahead at once, since the test for a further description looks only at the line
// held.
DescriptionReader::DescriptionReader(ControlFile& file, DiagnosticLog* log, std::size_t start)
    : file_(file), log_(log) {
  file_.SetPosition(start);
  if (!ReadLine()) {
    FailWith(log_, error_code::kRoutingDescriptionRead,
             "FATAL: rerror reading routing description \n2nd run, (1st run: o.k.)");
  }
}

bool DescriptionReader::ReadLine() { return ReadDescriptionLine(file_, log_, line_); }

bool DescriptionReader::HasNext() const { return line_.find("TG") != std::string::npos; }

// Call only while another description follows, as the held line is taken as its first. Reading
// stops at the next "TG" line or one without tokens, and that line stays held for the following
// call.
std::string DescriptionReader::Next() {
  std::string text = line_;
  for (;;) {
    if (!ReadLine()) {
      FailWith(log_, error_code::kRoutingDescriptionRead,
               "FATAL: unexpected end of control file reached reading routing descriptions");
    }
    if (line_.find("TG") != std::string::npos || !HasAnyToken(line_)) break;
    text += line_;
  }
  ++read_;
  return text;
}

void DescriptionReader::ExpectDescriptions(int counted) const {
  // Only a shortfall counts as an error; reading more than counted passes.
  if (read_ >= counted) return;
  FailWith(log_, error_code::kRoutingDescriptionRead,
           "FATAL: error searching the second time for routing descriptions\nthe first run was ok., but not the "
           "second");
}

RoutingDescription ParseDescription(std::string_view text, int number, const ZoneTable& zones, int modelInflows,
                                    DiagnosticLog* log) {
  return DescriptionParser(text, number, zones, modelInflows, log).Parse();
}

}  // namespace tavrin::routing
