/*
 * Builds the land-use table in memory from the control file: a header entry, then one entry per
 * land use. The table function reads the count, then takes each land use as a single-line row or,
 * when its first line names a method and opens a brace, as a keyed block collected to its closing
 * brace. Both parsers fill the same fields, so lists have N + 1 elements with element 0 repeating
 * the last one. In a block the fixpoint days must be read before the per-fixpoint lists, whose
 * length they set. Input that cannot be used is logged and ends in a ModelError.
 */
#include "tables/landuse_table_reader.h"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/model_error.h"
#include "framework/string_helpers.h"
#include "tables/table_text.h"

namespace tavrin {

namespace {

using table_text::FindKeyValue;
using text::LeadingNumber;
using text::NumberStatus;

// Subtracted from the last day of a list to place it in the previous year: a last day of 366 gives
// element 0 = 0, a last day of 300 gives -66.
constexpr int kDaysInLeapYear = 366;
// Fixpoint and tillage days lie within this bound (negative days mark the
// dynamic start); far beyond any season, it keeps the day arithmetic
// (element 0 = last day - 366, the altitude shift) clear of overflow.
constexpr long long kLargestTableDay = 100000;

// Takes a long long so that ReadDayList can test a parsed day before narrowing it to int; both
// bounds are inclusive, so 100000 passes and 100001 does not.
bool IsTableDay(long long day) { return day >= -kLargestTableDay && day <= kLargestTableDay; }

// Shared by the row parser, which calls it directly, and the block parser, which reaches it
// through BlockValues.
[[noreturn]] void DayOutOfBounds(DiagnosticLog& log, int code, std::string_view key, long long day) {
  log << "FATAL: Error in Landuse Table (Code: " << code << "): the day " << day << " of \"" << key
      << "\" lies beyond -" << kLargestTableDay << " .. " << kLargestTableDay << kEndEntry;
  throw ModelError{error_code::kLanduseTable};
}
// Fills element 0 when a block has no tillage list; the count is 0 then, so elements 1..count are
// empty.
constexpr int kNoTillageDay = -9999;
constexpr int kOldRowFixpoints = 4;
constexpr int kMonthsPerYear = 12;
constexpr std::size_t kMonthlyListSize = 14;  // December before, January..December, January after
// With this model variant a single-line row carries two more columns at its end, RootDist and
// HReduDry.
constexpr int kModelVariantWithRootColumns = 2;

// Separators of the day lists and of the value lists (line ends count as
// blanks, so a list may run over several lines).
constexpr std::string_view kDayListSeparators = "\t ;,\n\r\v\f";
// Unlike the day lists, value lists are not split at a semicolon.
constexpr std::string_view kValueListSeparators = "\t ,\n\r\v\f";

constexpr double kDefaultRsInterception = 20.0;  // [s/m]
constexpr double kDefaultRsEvaporation = 200.0;  // [s/m]
constexpr double kDefaultSurfaceRouting = 0.01;  // stem diameter [m] and residue coverage [-]
// Marks n-factor and nf values absent from the table, the same -1 that the entry's own defaults
// use.
constexpr double kNotGiven = -1.0;
constexpr double kDefaultDp2Offset1 = -3.4;  // [degC]
constexpr double kDefaultDp2Offset2 = 12.0;  // [degC]

struct MethodName {
  std::string_view name;
  LanduseMethod method;
};
// In the order in which a first line is tested: the first found wins.
constexpr std::array<MethodName, 5> kMethodNames = {{
    {"VariableDayCount", LanduseMethod::kVariableDayCount},
    {"DynamicPhenology_1", LanduseMethod::kDynamicPhenology1},
    {"DynamicPhenology_2", LanduseMethod::kDynamicPhenology2},
    {"DynamicPhenology_3", LanduseMethod::kDynamicPhenology3},
    {"DynamicPhenology_4", LanduseMethod::kDynamicPhenology4},
}};

bool Contains(std::string_view text, std::string_view pattern) { return text.find(pattern) != std::string_view::npos; }

// The method name when the first line opens a block.
std::optional<std::string_view> BlockMethodOf(std::string_view firstLine) {
  // Both words must stand on the first line together with a method name. Otherwise the caller
  // parses the line as a single-line row, so a brace on the following line does not open a block.
  if (!Contains(firstLine, "method") || !Contains(firstLine, "{")) return std::nullopt;
  // Returns the name held in the constant table, not a view into the line, so the result stays
  // valid after the caller moves the line away.
  for (const MethodName& m : kMethodNames)
    if (Contains(firstLine, m.name)) return m.name;
  return std::nullopt;
}

[[noreturn]] void RowError(DiagnosticLog& log, int code, std::string_view line) {
  log << "FATAL: landuse table code " << code << ": some values could not be read\n" << line << kEndEntry;
  throw ModelError{error_code::kLanduseTable};
}

void CheckNameLength(DiagnosticLog& log, int code, const std::string& name) {
  // The limit itself is allowed: a name of 199 characters passes, one of 200 is fatal.
  if (name.size() <= kMaxLanduseNameLength) return;
  log << "FATAL: landuse table code " << code << ": the name is longer than " << kMaxLanduseNameLength
      << " characters: " << name << kEndEntry;
  throw ModelError{error_code::kLanduseTable};
}

bool IsOneOf(LanduseMethod method, std::initializer_list<LanduseMethod> methods) {
  for (LanduseMethod m : methods)
    if (m == method) return true;
  return false;
}

// The keyed values of one block (the text from its "{" on) for one entry.
class BlockValues {
 public:
  // Keeps references and a view, no copies: the entry, the log and the block text must outlive
  // this object. Because the entry is referenced, messages show the code it holds at the moment of
  // the error, not the one at construction.
  BlockValues(const LanduseTableEntry& entry, DiagnosticLog& log, std::string_view body)
      : entry_(entry), log_(log), body_(body) {}

  std::string_view Body() const { return body_; }
  std::optional<std::string_view> Value(std::string_view key) const { return FindKeyValue(body_, key); }

  // A missing or unreadable key throws kControlFile, whereas unusable rows, names, days and root
  // depths throw kLanduseTable.
  [[noreturn]] void Missing(std::string_view key) const {
    log_ << "FATAL: parameter \"" << key << "\" not found for land use " << entry_.code << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  [[noreturn]] void DayOutOfBounds(std::string_view key, long long day) const {
    // The qualified name is needed, since inside the class this member hides the free function of
    // the same name.
    tavrin::DayOutOfBounds(log_, entry_.code, key, day);
  }
  [[noreturn]] void Unreadable(std::string_view key, std::string_view value) const {
    log_ << "FATAL: value of parameter \"" << key << "\" for land use " << entry_.code << " not readable:" << value
         << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }

  // Decimal conversion as by strtod: a value text that does not begin with
  // a number gives 0.
  double Number(std::string_view key, std::optional<double> fallback) const {
    return Get<double>(key, fallback, NoNumber::kZero);
  }
  // Integer conversion as by strtol: no leading integer gives 0.
  int Integer(std::string_view key, int fallback) const { return Get<int>(key, fallback, NoNumber::kZero); }
  // One number by formatted stream input; a value text without a number is
  // an error, since the stream would leave the field silently unset.
  double StreamReal(std::string_view key, std::optional<double> fallback) const {
    return Get<double>(key, fallback, NoNumber::kError);
  }
  int StreamInteger(std::string_view key, std::optional<int> fallback) const {
    return Get<int>(key, fallback, NoNumber::kError);
  }

  // Required stream values of the dynamic methods.
  double RequiredReal(std::string_view key) const { return StreamReal(key, std::nullopt); }
  int RequiredInteger(std::string_view key) const { return StreamInteger(key, std::nullopt); }

 private:
  enum class NoNumber { kZero, kError };

  // The number at the start of the key's value text; the fallback when the
  // key is absent (none: a required key). A number beyond the range of T
  // is an error.
  template <class T>
  T Get(std::string_view key, std::optional<T> fallback, NoNumber noNumber) const {
    // An absent key and an unreadable value are separate cases: the fallback replaces an absent
    // key, never a value that is there but cannot be read.
    const std::optional<std::string_view> value = Value(key);
    if (!value) {
      if (!fallback) Missing(key);
      return *fallback;
    }
    NumberStatus status = NumberStatus::kNoNumber;
    T result{};
    if constexpr (std::is_same_v<T, double>) {
      const LeadingNumber<double> number = text::ParseLeadingReal(*value);
      status = number.status;
      result = number.value;
    } else {
      const LeadingNumber<long long> number = text::ParseLeadingInteger(*value);
      status = number.status;
      // The range is tested on the long long, before the cast below could change the value:
      // 3000000000 does not fit a 32-bit int and is reported instead of wrapping to a negative
      // number.
      if (status == NumberStatus::kNumber &&
          (number.value < std::numeric_limits<T>::min() || number.value > std::numeric_limits<T>::max()))
        status = NumberStatus::kOutOfRange;
      result = static_cast<T>(number.value);
    }
    if (status == NumberStatus::kNumber) return result;
    // Only the lenient readers Number and Integer turn a text without a number into 0; an
    // out-of-range number falls through to the error for them too.
    if (status == NumberStatus::kNoNumber && noNumber == NoNumber::kZero) return T{};
    Unreadable(key, *value);
  }

  const LanduseTableEntry& entry_;
  DiagnosticLog& log_;
  std::string_view body_;
};

// Splits the value at the separators and reads every item as an integer:
// the day lists "JulDays" and "SoilTillage".
std::vector<int> ReadDayList(const BlockValues& values, std::string_view key, std::string_view value) {
  // The result has one element more than the items, with element 0 left at 0 for the caller to
  // fill: "100 200 366" gives {0, 100, 200, 366}. A value without items gives a list of size 1,
  // which the callers test for with size() < 2.
  std::vector<std::string> items;
  Tokenize(value, kDayListSeparators, items, false);
  std::vector<int> days(items.size() + 1, 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // One bad item rejects the whole list; nothing is skipped, since a dropped day would shift the
    // index of the fixpoints after it.
    long long day = 0;
    if (!text::ParseWholeInteger(items[i], day)) values.Unreadable(key, value);
    if (!IsTableDay(day)) values.DayOutOfBounds(key, day);
    days[i + 1] = static_cast<int>(day);
  }
  return days;
}

void ReadInternalParameterSwitch(LanduseTableEntry& entry, DiagnosticLog& log, const BlockValues& values) {
  const std::optional<std::string_view> value = values.Value("useInternalParameters");
  if (!value) return;  // the constructor's "11111111" and 255
  // Anything before the first 0 or 1 is dropped, so the switches are counted from that character.
  const std::size_t first = value->find_first_of("01");
  if (first == std::string_view::npos) {
    log << "FATAL: no valid value for parameter \"useInternalParameters\" for land use " << entry.code << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  std::string_view text = value->substr(first);
  // The text starts with a 0 or 1 here, so a last non-blank character is always found.
  const std::size_t last = text.find_last_not_of(text::kWhiteSpace);
  text = text.substr(0, last + 1);
  entry.useInternalParameters.assign(text);
  // Character i switches the bit 128 >> i: Z0 first, Albedo last.
  constexpr std::size_t kSwitchCount = 8;
  int mask = 0;
  // For "10010000" the mask is 128 + 16 = 144, which switches on Z0 and LAI. Switches missing from
  // a shorter text stay off, and characters after the eighth are kept in the string but do not
  // affect the mask.
  for (std::size_t i = 0; i < text.size() && i < kSwitchCount; ++i)
    if (text[i] == '1') mask += landuse_parameter_bit::kZ0 >> i;
  entry.InternalParameterMask = mask;
}

int ReadCultivation(const LanduseTableEntry& entry, DiagnosticLog& log, const BlockValues& values) {
  constexpr int kConserving = 1;
  constexpr int kNonConserving = 2;
  constexpr int kOther = 3;
  const std::optional<std::string_view> value = values.Value("SR_cultivation");
  // Absence means "other" (3), but a value that names none of the three kinds is fatal.
  if (!value) return kOther;
  // "nonconserving" contains "conserving", so it is tested first.
  if (Contains(*value, "other")) return kOther;
  if (Contains(*value, "nonconserving")) return kNonConserving;
  if (Contains(*value, "conserving")) return kConserving;
  log << "FATAL: no valid value for parameter \"SR_cultivation\" for land use " << entry.code << kEndEntry;
  throw ModelError{error_code::kControlFile};
}

void ReadCodeAndName(LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText) {
  text::TextCursor cursor(blockText);
  int code = 0;
  std::string name;
  // Logged with code 0 because no code has been read yet.
  if (!cursor.Read(code)) RowError(log, 0, blockText);
  if (!cursor.ReadWord(name)) RowError(log, code, blockText);
  // Replaces the running number set by ReadLanduseTable. From here on, messages that print the
  // entry's code show the one written in the table.
  entry.code = code;
  CheckNameLength(log, code, name);
  entry.name = std::move(name);
}

// The chilling limits of "DynamicPhenology_2" have defaults, announced
// when used.
template <std::size_t N>
double OffsetOrDefault(const LanduseTableEntry& e, DiagnosticLog& log, const BlockValues& v, std::string_view key,
                       const char (&notFound)[N], double fallback) {
  // The default stands in for an absent key only; a key with an unreadable value still ends in an
  // error through RequiredReal.
  if (v.Value(key)) return v.RequiredReal(key);
  log << notFound << e.code << "; Using default of " << fallback << kEndEntry;
  return fallback;
}

void ReadDynamicParameters(LanduseTableEntry& e, DiagnosticLog& log, const BlockValues& v) {
  using M = LanduseMethod;
  // DynamicPhenology_3 is left out because it takes one forcing threshold per fixpoint, read in
  // ReadParameterLists, instead of a single F*.
  if (IsOneOf(e.method, {M::kDynamicPhenology1, M::kDynamicPhenology2, M::kDynamicPhenology4}))
    e.FStar = v.RequiredReal("F*");
  // VariableDayCount is the one block method not listed, so it needs none of these keys and its
  // fields keep their initial values.
  if (IsOneOf(e.method, {M::kDynamicPhenology1, M::kDynamicPhenology2, M::kDynamicPhenology3, M::kDynamicPhenology4})) {
    e.DP1_t1_dorm = v.RequiredInteger("DP1_t1_dorm");
    e.DP1_T_Bf = v.RequiredReal("DP1_T_Bf");
    e.JDReset_TStart = v.RequiredInteger("JDReset_TStart");
    e.maxStartJDforDP1 = v.RequiredInteger("maxStartJDforDP1");
  }
  if (e.method == M::kDynamicPhenology2) {
    e.DP2_t0_dorm = v.RequiredInteger("DP2_t0_dorm");
    e.DP2_t1_dorm = v.RequiredInteger("DP2_t1_dorm");
    e.DP2_T_Bf = v.RequiredReal("DP2_T_Bf");
    e.DP2_T_Bc = v.RequiredReal("DP2_T_Bc");
    e.DP2_Par_a = v.RequiredReal("DP2_Par_a");
    e.DP2_Par_b = v.RequiredReal("DP2_Par_b");
    e.DP2_Offset_1 = OffsetOrDefault(e, log, v, "DP2_Offset_1",
                                     "INFO: parameter \"DP2_Offset_1\" not found for land use ", kDefaultDp2Offset1);
    e.DP2_Offset_2 = OffsetOrDefault(e, log, v, "DP2_Offset_2",
                                     "INFO: parameter \"DP2_Offset_2\" not found for land use ", kDefaultDp2Offset2);
  }
  if (e.method == M::kDynamicPhenology4) {
    e.DP4_t0_dorm = v.RequiredInteger("DP4_t0_dorm");
    e.DP4_t1_dorm = v.RequiredInteger("DP4_t1_dorm");
    e.DP4_T0 = v.RequiredReal("DP4_T0");
    e.DP4_T1 = v.RequiredReal("DP4_T1");
    e.DP4_Par_a = v.RequiredReal("DP4_Par_a");
    e.DP4_Par_b = v.RequiredReal("DP4_Par_b");
    e.DP4_T_xylstop = v.RequiredReal("DP4_T_xylstop");
    e.DP4_t_xs1 = v.RequiredInteger("DP4_t_xs1");
    e.DP4_SPSLF = v.RequiredInteger("DP4_SPSLF");
  }
}

// The dynamic fixpoint: the first of 1..N - 1 whose day is negative (its
// day is the start of the season found by the dynamic phenology).
void FindDynamicFixpoint(LanduseTableEntry& e) {
  using M = LanduseMethod;
  // For the other methods DynamicFixpoint keeps its initial 0, which is distinct from the -1 for a
  // dynamic method without a negative day.
  if (!IsOneOf(e.method, {M::kDynamicPhenology1, M::kDynamicPhenology2, M::kDynamicPhenology4})) return;
  e.TStart = -1;
  e.DynamicFixpoint = -1;
  // Element 0 is skipped because it is derived and may be negative by itself (last day 300 gives
  // -66). Fixpoint N is not examined either. With days 50, -1, 250, 366 the result is 2.
  for (int k = 1; k < e.FixpointCount; ++k) {
    if (e.JulDays[static_cast<std::size_t>(k)] < 0) {
      e.DynamicFixpoint = k;
      return;
    }
  }
}

// The soil takes the root depth in mm and integrates over it; 9999 m
// stands for roots through the whole profile, and a deeper value would only
// overflow to infinities there.
constexpr double kDeepestRoots = 10000.0;  // [m]

void CheckRootDepths(const LanduseTableEntry& e, DiagnosticLog& log) {
  // Element 0 repeats the last element, so it needs no check of its own.
  for (std::size_t i = 1; i < e.RootDepth.size(); ++i) {
    // Written as "continue when within the limit" so that a NaN, for which the comparison is
    // false, is rejected as well. 9999 and 10000 pass.
    if (e.RootDepth[i] <= kDeepestRoots) continue;
    log << "FATAL: Error in Landuse Table (Code: " << e.code << "): the root depth of fixpoint " << i
        << " must not exceed " << kDeepestRoots << " m (here " << e.RootDepth[i] << ")" << kEndEntry;
    throw ModelError{error_code::kLanduseTable};
  }
}

// A per-fixpoint list of N + 1 elements: read, or the default in every
// element, or (without a default) a missing key.
std::vector<double> FixpointList(const LanduseTableEntry& e, DiagnosticLog& log, const BlockValues& v,
                                 std::string_view key, std::optional<double> fallback) {
  // Needs FixpointCount, so ReadJulDays must have run for this entry; with N = 4 the list has five
  // elements.
  std::vector<double> list(static_cast<std::size_t>(e.FixpointCount) + 1, fallback.value_or(0.0));
  // ReadParameterList returns false just for an absent key and throws for a list that is too
  // short, so a default never fills up a partly given list.
  if (!ReadParameterList(e, log, v.Body(), key, list) && !fallback) v.Missing(key);
  return list;
}

void ReadParameterLists(LanduseTableEntry& e, DiagnosticLog& log, const BlockValues& v) {
  if (e.method == LanduseMethod::kDynamicPhenology3)
    e.ForcingThreshold = FixpointList(e, log, v, "ForcingThreshold", {});
  e.Albedo = FixpointList(e, log, v, "Albedo", {});
  e.rsc = FixpointList(e, log, v, "rsc", {});
  e.LAI = FixpointList(e, log, v, "LAI", {});
  e.Z0 = FixpointList(e, log, v, "Z0", {});
  e.VCF = FixpointList(e, log, v, "VCF", {});
  e.RootDepth = FixpointList(e, log, v, "RootDepth", {});
  // Single-line rows go through the same check, so the limit holds for both forms of the table.
  CheckRootDepths(e, log);
  e.AltDep = FixpointList(e, log, v, "AltDep", {});
  e.rs_interception = FixpointList(e, log, v, "rs_interception", kDefaultRsInterception);
  e.rs_evaporation = FixpointList(e, log, v, "rs_evaporation", kDefaultRsEvaporation);
}

void ReadSurfaceRoutingAndFrozenSoil(LanduseTableEntry& e, DiagnosticLog& log, const BlockValues& v) {
  e.SR_cultivation = ReadCultivation(e, log, v);
  e.SR_CropDistX = v.StreamReal("SR_CropDistX", 0.3);
  e.SR_CropDistY = v.StreamReal("SR_CropDistY", 0.3);
  e.SR_K_ST = v.StreamReal("SR_K_ST", 10.0);
  e.SR_C_WR = v.StreamReal("SR_C_WR", 1.5);
  // The defaults go in first because ReadParameterList leaves the list untouched when the key is
  // absent.
  e.SR_rough_coeff1 = kDefaultRoughCoefficients;
  e.SR_rough_coeff2 = kDefaultRoughCoefficients;
  // The array has four elements, so exactly three values are required. Element 0 becomes a copy of
  // element 3, which GetSRRoughCoeff1 and GetSRRoughCoeff2 do not read.
  ReadParameterList(e, log, v.Body(), "SR_rough_coeff1", e.SR_rough_coeff1);
  ReadParameterList(e, log, v.Body(), "SR_rough_coeff2", e.SR_rough_coeff2);
  e.SR_StemDiameter = FixpointList(e, log, v, "SR_StemDiameter", kDefaultSurfaceRouting);
  e.SR_ResidCovrg = FixpointList(e, log, v, "SR_ResidCovrg", kDefaultSurfaceRouting);
  e.NFactor = FixpointList(e, log, v, "n-factor", kNotGiven);
  e.nf_freezing = v.StreamReal("nf_freezing", kNotGiven);
  e.nf_thawing = v.StreamReal("nf_thawing", kNotGiven);
}

void CheckDynamicPhenology3Days(const LanduseTableEntry& e, DiagnosticLog& log) {
  if (e.method != LanduseMethod::kDynamicPhenology3) return;
  // Element 1 exists because ReadJulDays rejects an empty list before calling this. A single
  // fixpoint fails one of the two tests, as it cannot be both 1 and 366.
  const int first = e.JulDays[1];
  const int last = e.JulDays[static_cast<std::size_t>(e.FixpointCount)];
  if (first != 1) {
    log << "FATAL: Error in Landuse Table (Code: " << e.code
        << "): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 and not " << first << kEndEntry;
    throw ModelError{error_code::kLanduseTable};
  }
  if (last != kDaysInLeapYear) {
    log << "FATAL: Error in Landuse Table (Code: " << e.code
        << "): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 and not " << last << kEndEntry;
    throw ModelError{error_code::kLanduseTable};
  }
}

}  // namespace

bool ReadParameterList(const LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText,
                       std::string_view key, std::span<double> list) {
  const BlockValues values(entry, log, blockText);
  const std::optional<std::string_view> value = values.Value(key);
  if (!value) return false;
  std::vector<std::string> items;
  Tokenize(*value, kValueListSeparators, items, false);
  // The size of the caller's list decides how many values are needed. It must hold at least
  // element 0, since size() - 1 would wrap around for an empty one.
  const std::size_t count = list.size() - 1;
  // Counting stops at the first item that is not a number: for four fixpoints "0.1 0.2 x 0.4"
  // gives 2, and the message says that 4 are needed. Items beyond the needed count are ignored.
  std::size_t read = 0;
  while (read < count && read < items.size() && text::ParseWholeReal(items[read], list[read + 1])) ++read;
  if (read < count) {
    log << "FATAL: parameter \"" << key << "\" for land use " << entry.code << " needs "
        << static_cast<long long>(count) << " values, but " << static_cast<long long>(read)
        << " could be read:" << *value << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  // Closes the yearly cycle: element 0 is the last fixpoint of the previous year, matching the day
  // derived in ReadJulDays.
  list[0] = list[count];
  return true;
}

void ReadJulDays(LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText) {
  const BlockValues values(entry, log, blockText);
  const std::optional<std::string_view> value = values.Value("JulDays");
  if (!value) values.Missing("JulDays");
  std::vector<int> days = ReadDayList(values, "JulDays", *value);
  // Size 1 means that the key is there but no day follows it.
  if (days.size() < 2) values.Unreadable("JulDays", *value);
  days[0] = days.back() - kDaysInLeapYear;
  // Sets N for the entry. The per-fixpoint lists and the search for the dynamic fixpoint depend on
  // it.
  entry.FixpointCount = static_cast<int>(days.size()) - 1;
  entry.JulDays = days;
  entry.ActualDays = std::move(days);
  // Relies on the method being set already, as ParseLanduseBlock does before it calls this
  // function.
  CheckDynamicPhenology3Days(entry, log);
}

void ReadSoilTillage(LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText) {
  const BlockValues values(entry, log, blockText);
  const std::optional<std::string_view> value = values.Value("SoilTillage");
  if (!value) {
    entry.SoilTillageCount = 0;
    entry.SoilTillage.assign(1, kNoTillageDay);
    return;
  }
  // The key may be left out, but once present it must hold at least one day.
  std::vector<int> days = ReadDayList(values, "SoilTillage", *value);
  if (days.size() < 2) values.Unreadable("SoilTillage", *value);
  days[0] = days.back() - kDaysInLeapYear;
  entry.SoilTillageCount = static_cast<int>(days.size()) - 1;
  entry.SoilTillage = std::move(days);
}

void ParseLanduseBlock(LanduseTableEntry& e, DiagnosticLog& log, std::string_view blockText,
                       std::string_view methodName) {
  // Starts from kNone so that a name matching no table row is noticed below rather than leaving an
  // earlier method in place.
  e.method = LanduseMethod::kNone;
  for (const MethodName& m : kMethodNames)
    if (m.name == methodName) e.method = m.method;
  if (e.method == LanduseMethod::kNone) {
    log << "FATAL: landuse table method unknown " << blockText << kEndEntry;
    throw ModelError{error_code::kLanduseTable};
  }
  e.DP1StartActive = 0;
  e.TStart = -1;
  ReadCodeAndName(e, log, blockText);

  // Keys are searched from the brace on, so words of the first line, such as the land-use name,
  // cannot be taken for keys. The test for npos is needed because substr would throw for that
  // position.
  const std::size_t brace = blockText.find('{');
  const std::string_view body = brace == std::string_view::npos ? blockText : blockText.substr(brace);
  const BlockValues v(e, log, body);
  // Passing nullopt makes the key required; the calls with a number accept its absence.
  e.RootDist = v.Number("RootDist", std::nullopt);
  e.TReduWet = v.Number("TReduWet", std::nullopt);
  ReadInternalParameterSwitch(e, log, v);
  e.LimitReduWet = v.Number("LimitReduWet", 0.0);
  e.HReduDry = v.Number("HReduDry", std::nullopt);
  e.StartVegetationPeriodForBalance = v.Integer("StartVegetationPeriodForBalance", 0);
  // An absent key gives 0 (no stop fixpoint), replacing the entry's initial 1000.
  e.StopVegetationPeriodForBalance = v.Integer("StopVegetationPeriodForBalance", 0);
  // The -1 for an absent key lies below the threshold of FirstPositive, so this entry is passed
  // over when the header's day is chosen.
  e.JDVegetationResetForBalance = v.Integer("JDVegetationResetForBalance", -1);
  e.JDVegetationWriteForBalance = v.Integer("JDVegetationWriteForBalance", -1);
  e.IntercepCap = v.Number("IntercepCap", -1.0);
  e.StressFactorDynPhen = v.Number("StressFactorDynPhen", 0.0);
  // Must come before the steps below: FindDynamicFixpoint looks through the days, and the lists
  // take their length from their number.
  ReadJulDays(e, log, body);
  ReadDynamicParameters(e, log, v);
  FindDynamicFixpoint(e);
  ReadParameterLists(e, log, v);
  ReadSoilTillage(e, log, body);
  ReadSurfaceRoutingAndFrozenSoil(e, log, v);
}

void ParseLanduseRow(LanduseTableEntry& e, DiagnosticLog& log, std::string_view line, int modelVariant) {
  // The row has no keys, so the order of the reads is the format: code, name, albedo, twelve
  // monthly resistances, four days, then four values each of LAI, Z0, VCF and root depth.
  text::TextCursor cursor(line);
  int code = 0;
  std::string name;
  double albedo = 0.0;
  const bool codeRead = cursor.Read(code);
  // The code is kept separately so that the message can name it when the name or albedo fails, and
  // shows 0 when the code itself does.
  if (!codeRead || !cursor.ReadWord(name) || !cursor.Read(albedo)) RowError(log, codeRead ? code : 0, line);
  e.code = code;
  CheckNameLength(log, code, name);
  e.name = std::move(name);

  constexpr auto kFixpointListSize = static_cast<std::size_t>(kOldRowFixpoints) + 1;
  std::vector<double> months(kMonthlyListSize, 0.0);
  for (int m = 1; m <= kMonthsPerYear; ++m)
    if (!cursor.Read(months[static_cast<std::size_t>(m)])) RowError(log, code, line);
  // Indices 0 and 13 repeat December and January, so that a month's neighbours can be looked up
  // without wrapping the index.
  months[0] = months[kMonthsPerYear];
  months[kMonthsPerYear + 1] = months[1];

  std::vector<int> days(kFixpointListSize, 0);
  for (std::size_t i = 1; i < kFixpointListSize; ++i) {
    if (!cursor.Read(days[i])) RowError(log, code, line);
    if (!IsTableDay(days[i])) DayOutOfBounds(log, code, "JulDays", days[i]);
  }
  days[0] = days[kOldRowFixpoints] - kDaysInLeapYear;

  // Each call consumes the next four columns of the shared cursor, so the order of the calls below
  // must follow the order of the columns.
  auto readFixpointValues = [&]() {
    std::vector<double> list(kFixpointListSize, 0.0);
    for (std::size_t i = 1; i < kFixpointListSize; ++i)
      if (!cursor.Read(list[i])) RowError(log, code, line);
    list[0] = list[kOldRowFixpoints];
    return list;
  };
  e.LAI = readFixpointValues();
  e.Z0 = readFixpointValues();
  e.VCF = readFixpointValues();
  e.RootDepth = readFixpointValues();
  CheckRootDepths(e, log);
  // For other variants both values keep the entry's initial 0.0, and further text on the line is
  // not read.
  if (modelVariant == kModelVariantWithRootColumns) {
    if (!cursor.Read(e.RootDist) || !cursor.Read(e.HReduDry)) RowError(log, code, line);
  }

  e.method = LanduseMethod::kOldRow;
  e.FixpointCount = kOldRowFixpoints;
  e.TReduWet = 0.95;
  e.LimitReduWet = 0.0;
  // The row has one albedo for the whole year, repeated for each fixpoint.
  e.Albedo.assign(kFixpointListSize, albedo);
  // Element 0 repeats element 4, as in the other lists. At 0.025 days per metre, 400 m of height
  // make a shift of 10 days, with opposite signs for fixpoints 1 and 2 and for 3 and 4.
  e.AltDep = {-0.025, 0.025, 0.025, -0.025, -0.025};
  e.JulDays = days;
  e.ActualDays = std::move(days);
  // The twelve monthly values serve both resistances; rsc takes a copy first, because the next
  // line moves the list away.
  e.rsc = months;
  e.rs_evaporation = std::move(months);
  // Fields the row has no column for take the block form's defaults, since
  // the modules read them for old rows too.
  e.rs_interception.assign(kMonthlyListSize, kDefaultRsInterception);
  e.NFactor.assign(kFixpointListSize, kNotGiven);
  e.SR_StemDiameter.assign(kFixpointListSize, kDefaultSurfaceRouting);
  e.SR_ResidCovrg.assign(kFixpointListSize, kDefaultSurfaceRouting);
}

namespace {

// First value of 1 or more of the entries 1..n, else the fallback.
template <class Field>
int FirstPositive(const LanduseTable& table, Field field, int fallback) {
  // Starts at 1 to pass over the header. The first suitable entry in table order wins, so
  // differing values of later entries have no effect.
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i].*field >= 1) return table[i].*field;
  return fallback;
}

}  // namespace

int ReadLanduseTable(modelobject& owner, ControlFile& file, DiagnosticLog& log, int modelVariant, LanduseTable& table) {
  constexpr int kLastDayOfYear = 365;
  owner.FindSection("[landuse_table]", true);
  int n = 0;
  std::string rest;
  owner.ReadValue(file, n, "number of landuse types in [landuse_table] ", rest);
  // A count of 0 is accepted and leaves a table with just the header.
  if (n < 0) {
    log << "FATAL: landuse table: the number of land uses must not be negative, not " << n << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  // Drops entries of an earlier read, then adds the header as element 0 so that land use i stands
  // at index i.
  table.clear();
  table.emplace_back();
  table[0].code = n;
  // Entries are added as they are read, so a count beyond the section's
  // content ends with the message below instead of a huge allocation.
  for (int i = 1; i <= n; ++i) {
    std::optional<std::string> line = table_text::ReadLine(file);
    if (!line) {
      log << "FATAL: landuse table: the control file ends after " << i - 1 << " of " << n << " land uses" << kEndEntry;
      throw ModelError{error_code::kControlFile};
    }
    // The reference is valid only until the next emplace_back, which may move the entries, so it
    // must not be kept beyond this pass of the loop.
    LanduseTableEntry& entry = table.emplace_back();
    // A provisional number; both parsers overwrite it with the code read from the text.
    entry.code = i;
    const std::optional<std::string_view> methodName = BlockMethodOf(*line);
    if (!methodName) {
      ParseLanduseRow(entry, log, *line, modelVariant);
      continue;
    }
    // The line is moved, not copied, and must not be used after this; methodName does not point
    // into it.
    std::string block = std::move(*line);
    if (!table_text::CollectBlock(file, block)) {
      log << "FATAL: landuse table: the control file ends before the closing \"}\" of the block\n"
          << block << kEndEntry;
      throw ModelError{error_code::kControlFile};
    }
    ParseLanduseBlock(entry, log, block, *methodName);
  }
  // Done after the loop because it looks through all entries. A single-line row keeps its initial
  // reset day of 1 and therefore counts here: placed before a block with 200, it makes the
  // header's day 1. Its write day of 0 is passed over.
  table[0].JDVegetationResetForBalance = FirstPositive(table, &LanduseTableEntry::JDVegetationResetForBalance, 1);
  table[0].JDVegetationWriteForBalance =
      FirstPositive(table, &LanduseTableEntry::JDVegetationWriteForBalance, kLastDayOfYear);
  return n;
}

}  // namespace tavrin
