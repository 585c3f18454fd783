/*
 * Turns a channel's routing state into text and back again for a warm start, comparing codes,
 * indices and captions with the channel as it is set up. StateText is a cursor that moves over the
 * text by tokens and lines. The write and read methods walk the same sequence: tributaries and
 * groups, then inflows, then reservoirs. The text does not state how long a cascade is, so each
 * reader must consume exactly what its writer printed. Both directions need the cascades to exist,
 * and cascade values are read straight into the arrays that routing uses.
 */
#include "routing/channel/channel_state.h"

#include <vector>

#include "framework/fatal_error.h"
#include "framework/formatted_text.h"
#include "framework/text_numbers.h"
#include "routing/channel/routing_channel.h"

// The record of one channel in the storage-content file, written and read
// side by side so that the two cannot drift apart. The position in the
// messages counts the caption lines of the record read so far: 1 for the
// head line, one per tracer caption, two per sub-channel pair and two per
// record pair.

namespace tavrin {

namespace routing {

namespace {
bool IsWhiteSpace(char c) { return text::kWhiteSpace.find(c) != std::string_view::npos; }
// The line end is excluded so that ReadLine can step between values without slipping onto the next
// line.
bool IsBlank(char c) { return c != '\n' && IsWhiteSpace(c); }
}  // namespace

void StateText::SkipWhiteSpace() {
  while (pos_ < text_.size() && IsWhiteSpace(text_[pos_])) ++pos_;
}

void StateText::SkipBlanks() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
}

// The token is looked at but not consumed: callers advance pos_ by its size once it has parsed, so
// a failed read stops in front of the offending token. At a line end or at the end of the text the
// token is empty.
std::string_view StateText::NextToken() {
  std::size_t end = pos_;
  while (end < text_.size() && !IsWhiteSpace(text_[end])) ++end;
  return text_.substr(pos_, end - pos_);
}

bool StateText::ReadInteger(int& value) {
  SkipWhiteSpace();
  const std::string_view token = NextToken();
  long long parsed = 0;
  // The range is tested before the cast, since a larger number would not survive it; value keeps
  // its old content on failure.
  if (!text::ParseWholeInteger(token, parsed) || parsed < -2147483647LL - 1 || parsed > 2147483647LL) return false;
  value = static_cast<int>(parsed);
  pos_ += token.size();
  return true;
}

bool StateText::ReadReal(double& value) {
  SkipWhiteSpace();
  const std::string_view token = NextToken();
  if (!text::ParseWholeReal(token, value)) return false;
  pos_ += token.size();
  return true;
}

// Line ends are skipped before the first value, which passes the blank line after a cascade of,
// say, 20 values, where WriteCascade breaks the line and WriteBlock adds another newline. From
// then on blanks alone are skipped, so a line with too few values yields an empty token instead of
// borrowing from the next line.
bool StateText::ReadLine(std::span<double> values, std::string_view caption) {
  SkipWhiteSpace();
  for (double& value : values) {
    SkipBlanks();
    const std::string_view token = NextToken();
    if (!text::ParseWholeReal(token, value)) return false;
    pos_ += token.size();
  }
  SkipBlanks();
  // A prefix is enough, so text after the caption is ignored, while a line that ends within the
  // caption fails.
  if (Rest().substr(0, caption.size()) != caption) return false;
  SkipLine();
  return true;
}

void StateText::SkipLine() {
  // A last line without a newline moves the position to the end of the text.
  const std::size_t end = text_.find('\n', pos_);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
}

}  // namespace routing

namespace {

// Layout only: ReadCascade takes tokens across line ends and does not depend on this number.
constexpr int kValuesPerLine = 10;

// The captions of the value lines, which a line read back must carry.
std::string OutflowCaption(int k, int c, int nsub) {
  return Formatted("(wqtab[local tributary %d].Qaus[subchannel %d][1..%d])", k, c, nsub);
}
std::string ShareCaption(int k, int c) { return Formatted("(wqtab[local tributary %d].qvzuq[subchannel %d])", k, c); }
std::string FlowCaption(int i, int tracers) { return Formatted("(riverflow_table[%d].flow_mm[%d])", i, tracers + 1); }
// The caption has no closing bracket. Reading requires the whole caption, so adding one here would
// reject files already stored.
std::string DischargeCaption(int i) { return Formatted("(riverflow_table[%d].flowm3s/speed", i); }
std::string ReservoirCaption(int r) { return Formatted("(reservoir %d)", r); }

[[noreturn]] void FailRecord(DiagnosticLog* log, std::string_view what, const std::string& fileName, int position) {
  FailWith(log, error_code::kRoutingStorageContent, "FATAL: error reading ", what, " in file ", fileName, " (position ",
           position, ")");
}

}  // namespace

// --- writing -------------------------------------------------------------

// The record holds the cascades, which exist once the channel is set up.
void routingclass::FailNotSetUp() const {
  FailWith(log_, error_code::kChannelConstruction, "FATAL: routing: the channel of subbasin ", tgCode_,
           " has no cascades for its record in the storage-content file");
}

void routingclass::WriteChannelState(std::string& text) const {
  if (flows_ == nullptr) FailNotSetUp();
  text += Formatted("%d (routing subbasin with tributaries", tgCode_);
  for (int k = 1; k <= tributaries_; ++k) text += Formatted(" %d", entryCode_[k]);
  text += '\n';
  for (int k = 1; k <= tributaries_ + groups_; ++k) ForEachSubbasinOf(k, [&](int i) { WriteBlock(text, k, i); });
  for (int j = 1; j <= inflows_; ++j) {
    const int k = tributaries_ + groups_ + j;
    const int i = IndexOfEntry(k);
    for (int t = 0; t <= tracers_; ++t) {
      text += Formatted("%d %d (tracer/flow index and external inflow)\n", t, i);
      // The line is not ended between tracers, so the next caption can follow the last cascade
      // value directly; with 12 positions it comes after the two values of the second line.
      // Reading by tokens copes with this because a space follows each value.
      WriteCascade(text, i, tables_[k].CascadeLength(), t);
    }
    text += '\n';
    // The sub-channel lines of the j-th entry, as stored files have them.
    WriteSubchannelLines(text, j, j);
  }
  text += Formatted("%d (number of reservoirs)\n", static_cast<int>(storedReservoirs_.size()));
  for (std::size_t r = 0; r < storedReservoirs_.size(); ++r) {
    for (const double value : storedReservoirs_[r]->StateValues()) text += Formatted("%lg ", value);
    text += " " + ReservoirCaption(static_cast<int>(r) + 1) + "\n";
  }
  text += "\n\n";
}

// Positions count from 1. A length of 25 gives lines of 10, 10 and 5 values, and ending the last
// one is left to the caller.
void routingclass::WriteCascade(std::string& text, int i, int length, int t) const {
  const double* cascade = flows_->cascade[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)].get();
  for (int p = 1; p <= length; ++p) {
    text += Formatted("%g ", cascade[p]);
    if (p % kValuesPerLine == 0) text += '\n';
  }
}

void routingclass::WriteBlock(std::string& text, int k, int i) const {
  for (int t = 0; t <= tracers_; ++t) {
    text += Formatted("%d %d (tracer/flow index and tributary subbasin)\n", t, i);
    WriteCascade(text, i, tables_[k].CascadeLength(), t);
    text += '\n';
  }
  // These lines belong to entry k and not to i, so the blocks of a grouped entry repeat them; on
  // reading, each block sets the same values again.
  WriteSubchannelLines(text, k, k);
  // ReadBlock tests the same pointer, so a file written with exchange records must be read with
  // records attached, and one written without them must be read without.
  if (records_ == nullptr) return;
  const RiverExchangeRecord& record = (*records_)[i];
  for (int t = 0; t <= tracers_; ++t) text += Formatted("%lg ", record.flow_mm[t]);
  text += FlowCaption(i, tracers_) + "\n";
  text += Formatted("%lg %lg ", record.flowm3s, record.speed) + DischargeCaption(i) + "\n";
}

// k selects the reach whose values are printed; label goes into the captions alone.
void routingclass::WriteSubchannelLines(std::string& text, int k, int label) const {
  const routing::ReachBlock reach = reaches_[k];
  for (int c = 1; c <= reach.Head().subchannels; ++c) {
    const double* outflow = reach.Outflow(c);
    for (int s = 1; s <= nsub_; ++s) text += Formatted("%g ", outflow[s]);
    text += " " + OutflowCaption(label, c, nsub_) + "\n";
    text += Formatted("%g ", reach.OutflowShare()[c]) + ShareCaption(label, c) + "\n";
  }
}

// --- reading -------------------------------------------------------------

void routingclass::ReadChannelState(routing::StateText& text, const std::string& fileName) {
  if (flows_ == nullptr) FailNotSetUp();
  int position = 1;
  int code = 0;
  if (!text.ReadInteger(code) || code != tgCode_) {
    FailWith(log_, error_code::kRoutingStorageContent, "FATAL: error reading subbasin code in file ", fileName,
             " (position ", position, ")");
  }
  // The tributary codes on the head line are skipped without a comparison; the indices in the
  // block captions tie the blocks to the entries.
  text.SkipLine();
  for (int k = 1; k <= tributaries_ + groups_; ++k) {
    ForEachSubbasinOf(k, [&](int i) { ReadBlock(text, fileName, k, i, position); });
  }
  for (int j = 1; j <= inflows_; ++j) {
    const int k = tributaries_ + groups_ + j;
    const int i = IndexOfEntry(k);
    for (int t = 0; t <= tracers_; ++t) {
      ReadCaption(text, fileName, t, i, position);
      ReadCascade(text, fileName, i, tables_[k].CascadeLength(), t, position);
    }
    // Entry j is read here, not k, to match the writer: the number of lines follows from that
    // entry's sub-channels.
    ReadSubchannelLines(text, fileName, j, position);
  }
  int reservoirs = -1;
  const bool counted = text.ReadInteger(reservoirs);
  text.SkipLine();
  // The count must match exactly, because the lines that follow carry no sizes: each reservoir's
  // StateValues() fixes how many numbers its line holds.
  if (!counted || reservoirs != static_cast<int>(storedReservoirs_.size())) {
    FailWith(log_, error_code::kRoutingStorageContent, "FATAL: error reading reservoir code in file ", fileName,
             " (position ", position + 1, ")");
  }
  for (std::size_t r = 0; r < storedReservoirs_.size(); ++r) {
    if (!text.ReadLine(storedReservoirs_[r]->StateValues(), ReservoirCaption(static_cast<int>(r) + 1))) {
      // If the blocks end at position 9, the count line is reported as 10 and the first reservoir
      // as 11.
      FailRecord(log_, "reservoir state values", fileName, position + 2 + static_cast<int>(r));
    }
    // Comes after the whole line has been accepted, not on a partly filled state.
    storedReservoirs_[r]->StateValuesRead();
  }
}

// Counts the caption before reading it, so that a failure names this line. The two numbers must
// equal the expected tracer and index, which ties the text to the order of the loops; the words
// after them are not checked.
void routingclass::ReadCaption(routing::StateText& text, const std::string& fileName, int t, int i, int& position) {
  ++position;
  int tracer = -1;
  int index = -1;
  if (!text.ReadInteger(tracer) || tracer != t) {
    FailWith(log_, error_code::kRoutingStorageContent, "FATAL: error reading tracer code in file ", fileName,
             " (position ", position, ")");
  }
  if (!text.ReadInteger(index) || index != i) {
    FailWith(log_, error_code::kRoutingStorageContent, "FATAL: error reading tributary index in file ", fileName,
             " (position ", position, ")");
  }
  text.SkipLine();
}

// The length comes from the reach's table, so the channel must have the same cascade lengths as
// when the file was written. position is passed by value because lines of cascade values are not
// counted.
void routingclass::ReadCascade(routing::StateText& text, const std::string& fileName, int i, int length, int t,
                               int position) {
  double* cascade = flows_->cascade[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)].get();
  for (int p = 1; p <= length; ++p) {
    if (!text.ReadReal(cascade[p])) FailRecord(log_, "cascade values", fileName, position);
  }
}

// position rises by one per tracer row, two per sub-channel and two for the records: a block
// entered at 1 with water alone, one sub-channel and records leaves it at 6.
void routingclass::ReadBlock(routing::StateText& text, const std::string& fileName, int k, int i, int& position) {
  for (int t = 0; t <= tracers_; ++t) {
    ReadCaption(text, fileName, t, i, position);
    ReadCascade(text, fileName, i, tables_[k].CascadeLength(), t, position);
  }
  ReadSubchannelLines(text, fileName, k, position);
  if (records_ == nullptr) return;
  RiverExchangeRecord& record = (*records_)[i];
  // The values are gathered here and stored once both lines have been accepted. Infiltration, area
  // and channel index are not in the file and stay as they are.
  std::vector<double> flows(static_cast<std::size_t>(tracers_) + 1);
  ++position;
  if (!text.ReadLine(flows, FlowCaption(i, tracers_))) FailRecord(log_, "river exchange record", fileName, position);
  double discharge[2] = {0.0, 0.0};
  ++position;
  if (!text.ReadLine(discharge, DischargeCaption(i))) FailRecord(log_, "river exchange record", fileName, position);
  for (int t = 0; t <= tracers_; ++t) record.flow_mm[t] = flows[static_cast<std::size_t>(t)];
  record.flowm3s = discharge[0];
  record.speed = discharge[1];
}

void routingclass::ReadSubchannelLines(routing::StateText& text, const std::string& fileName, int k, int& position) {
  const routing::ReachBlock reach = reaches_[k];
  for (int c = 1; c <= reach.Head().subchannels; ++c) {
    ++position;
    // Outflows and shares count from 1, hence the offsets into the spans. The caption contains
    // nsub_, so a record written with another number of sub-intervals is refused.
    if (!text.ReadLine(std::span<double>(reach.Outflow(c) + 1, static_cast<std::size_t>(nsub_)),
                       OutflowCaption(k, c, nsub_))) {
      FailRecord(log_, "storage outflows", fileName, position);
    }
    ++position;
    if (!text.ReadLine(std::span<double>(reach.OutflowShare() + c, 1), ShareCaption(k, c))) {
      FailRecord(log_, "flood-plain share", fileName, position);
    }
  }
}

}  // namespace tavrin
