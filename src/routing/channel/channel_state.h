#pragma once

#include <span>
#include <string>
#include <string_view>

#include "routing/reservoirs/stored_reservoir.h"

// A channel's record in the section [routing_model] of the storage-content
// file, with i the index of a block (zone index of a subbasin, n + code of
// an inflow), k the entry, S(k) its sub-channels and E(k) its cascade
// length:
//   <tg> (routing subbasin with tributaries <OL codes>
//   per OL and SUMTRIB entry, a block for each member, then one for i:
//     per tracer t:  <t> <i> (tracer/flow index and tributary subbasin)
//                    cascade[t][i][1..E], ten a line, then a newline
//     per c = 1..S:  Qaus[c][1..nsub] (wqtab[local tributary k].Qaus[subchannel c][1..nsub])
//                    qvzuq[c] (wqtab[local tributary k].qvzuq[subchannel c])
//     with the river exchange records:
//                    flow_mm[0..T] (riverflow_table[i].flow_mm[T + 1])
//                    flowm3s speed (riverflow_table[i].flowm3s/speed
//   per inflow j:    the tracers' captions and cascades as above ("external
//                    inflow"), then the sub-channel lines of entry j of the
//                    whole entry list (not the inflow's own entry)
//   <nSP> (number of reservoirs), then per reservoir its state values
//   two newlines.
// Cascades and storage outflows are printed with "%g", the records with
// "%lg": six significant digits, so a warm start continues from rounded
// values. The inflow's own storage outflows are therefore not kept; a warm
// start takes them from InitialiseCascades.

namespace tavrin {

namespace error_code {
inline constexpr int kRoutingStorageFileOpen = 64;  // the storage-content file cannot be opened for reading
inline constexpr int kRoutingStorageContent = 71;   // the section is missing or a record does not fit the channel
}  // namespace error_code

namespace routing {

// Reads a record as the formatted reads of its layout do, but checked:
// every number is a whole white-space-delimited token, reals finite.
class StateText {
 public:
  explicit StateText(std::string_view text) : text_(text) {}

  // The next integer or real after any white space, line ends included.
  bool ReadInteger(int& value);
  bool ReadReal(double& value);
  // As many reals as values holds on one line (the first may follow line
  // ends), then its caption: the rest of that line must begin with it.
  // The line is consumed with its end.
  bool ReadLine(std::span<double> values, std::string_view caption);
  // Skips the rest of the current line with its end.
  void SkipLine();
  // The text not read yet.
  std::string_view Rest() const { return text_.substr(pos_); }
  std::size_t Position() const { return pos_; }

 private:
  void SkipWhiteSpace();
  void SkipBlanks();
  std::string_view NextToken();

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace routing
}  // namespace tavrin
