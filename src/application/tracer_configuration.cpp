/*
 * Fills the tracer records of a run while the object is being constructed. The constructor calls
 * ReadSubstanceTransport, which opens the control file, finds the section, reads the number of
 * tracers and calls ReadTracer once for each tracer line. ReadTracer fixes the tracer's name,
 * compares it with the earlier ones and lets a TracerLineReader search the line for its keywords.
 * The helpers for numbers and words take a view of the remaining text and move it past what they
 * read. A setting that cannot be read raises ModelError, so the caller's count and pointer are set
 * only after every line has been accepted.
 */
#include "application/tracer_configuration.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <type_traits>
#include <utility>

#include "framework/model_error.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

constexpr std::size_t kNameLength = 3;

// Compares characters directly, so the result does not depend on the locale and is also defined
// for negative char values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// Number at the start of the text (after blanks), as a C stream reads it:
// an optional sign, then the digits (of a real: fraction and exponent).
// Only finite reals count as read. The text is advanced past the number.
template <class T>
bool TakeNumber(std::string_view& text, T& value) {
  // Works on a copy of the view, so that a failed read leaves the caller's text where it was.
  std::string_view rest = SkipBlanks(text);
  // std::from_chars accepts no leading plus, so it is dropped here. The plus of "+-5" stays, which
  // makes the read fail instead of giving -5.
  if (rest.size() > 1 && rest.front() == '+' && rest[1] != '-') rest.remove_prefix(1);
  std::from_chars_result read{};
  if constexpr (std::is_floating_point_v<T>) {
    read = text::FromCharsFinite(rest.data(), rest.data() + rest.size(), value);
  } else {
    read = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  }
  const auto [end, error] = read;
  // An integer too large for its type ends here as well, not only a text without digits.
  if (error != std::errc()) return false;
  text = rest.substr(static_cast<std::size_t>(end - rest.data()));
  return true;
}

// Next white-space-delimited word; false when only blanks remain.
bool TakeWord(std::string_view& text, std::string& word) {
  std::string_view rest = SkipBlanks(text);
  std::size_t length = 0;
  while (length < rest.size() && !IsBlank(rest[length])) ++length;
  // The word is left untouched in this case; ReadMaxConc relies on that to keep its default
  // measure.
  if (length == 0) return false;
  word.assign(rest.substr(0, length));
  text = rest.substr(length);
  return true;
}

// The first word's first 3 characters, padded with '_', letters A-Z in
// lower case.
std::string TracerName(std::string_view line) {
  std::string word;
  // The result can be ignored: on a blank line the word stays empty and the name becomes "___".
  TakeWord(line, word);
  std::string name = word.substr(0, kNameLength);
  // Only lengthens a short name: "Cl" becomes "Cl_" here and "cl_" after the loop, while "Nitrate"
  // was already cut to "Nit".
  name.resize(kNameLength, '_');
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// The comparison is exact, so other spellings such as "KG/KG" or "mg/L" are refused.
bool IsAllowedMaxConcMeasure(std::string_view measure) {
  return measure == "mg/l" || measure == "g/l" || measure == "kg/kg" || measure == "Kg/Kg";
}

// Reads the settings of one tracer line; position is the tracer's number,
// count the number of tracers of the section.
class TracerLineReader {
 public:
  TracerLineReader(DiagnosticLog* log, std::string line, int position, int count)
      : log_(log), line_(std::move(line)), position_(position), count_(count) {}

  const std::string& Line() const { return line_; }

  // The calls search the whole line independently of each other, so their order only decides which
  // of several errors is reported first.
  TracerInfo Read(std::string name) {
    TracerInfo tracer;
    tracer.name = std::move(name);
    ReadRadioactivity(tracer);
    ReadEvaporation(tracer);
    tracer.min_conc = ReadMinConc();
    tracer.max_conc = ReadMaxConc();
    tracer.soilini = ReadInitialConcentration("soilini");
    tracer.gwini = ReadInitialConcentration("gwini");
    tracer.statcode = ReadCode("statcode");
    tracer.gridcode = ReadCode("gridcode");
    tracer.path = ReadText("path");
    tracer.statext = ReadText("statext");
    tracer.gridext = ReadText("gridext");
    return tracer;
  }

 private:
  template <class... Pieces>
  [[noreturn]] void Fail(const Pieces&... pieces) {
    // The fold writes the pieces from left to right into one entry. Without a log the message is
    // dropped, but the exception is still thrown, so callers may rely on Fail never returning.
    if (log_ != nullptr) (*log_ << ... << pieces) << kEndEntry;
    throw ModelError{error_code::kTracerParameters};
  }

  bool Contains(std::string_view key) const { return line_.find(key) != std::string::npos; }

  void ReadRadioactivity(TracerInfo& tracer) {
    // Contains finds a keyword inside longer words too, and "non_radioactive" includes
    // "radioactive"; without the second test such a tracer would be taken as radioactive. If both
    // words occur, the tracer counts as not radioactive.
    if (Contains("radioactive") && !Contains("non_radioactive")) {
      tracer.radioactive = 1;
      tracer.half_time = ReadHalfTime();
    } else if (Contains("non_radioactive")) {
      tracer.radioactive = 0;
      // A half_time that stands on such a line is not looked at.
      tracer.half_time = TracerInfo::kNoHalfTime;
    } else {
      Fail("FATAL: error reading parameters for tracer ", position_, ":\n need a key word \"", "radioactive",
           "\" or \"", "non_radioactive", "\"\n(may be, the number of tracers (", count_, ") is wrong?\n");
    }
  }

  double ReadHalfTime() {
    const std::size_t key = line_.find("half_time");
    if (key == std::string::npos) {
      Fail("FATAL: error in tracer_info_table tracer ", position_, ": need a \"", "half_time", " = xxxx d\" sequence!");
    }
    // The search starts at the keyword, so the '=' of an earlier setting is not picked up.
    const std::size_t equals = line_.find('=', key);
    if (equals == std::string::npos) {
      Fail("FATAL: error reading half_time for tracer ", position_, ": no \"", "half_time", " =\" found!");
    }
    std::string_view text = std::string_view(line_).substr(equals + 1);
    double halfTime = 0.0;
    std::string measure;
    // From "half_time = 5.3 d" the text is " 5.3 d"; TakeNumber takes 5.3 and leaves " d", from
    // which TakeWord gets the measure.
    if (!TakeNumber(text, halfTime) || !TakeWord(text, measure)) {
      Fail("FATAL: error reading ", "half_time", " for tracer ", position_);
    }
    if (measure != "d")
      Fail("FATAL: error reading ", "half_time", " for tracer ", position_, ": no \"d\" for measure found!");
    if (!(halfTime > 0.0))
      Fail("FATAL: error in ", "half_time", " for tracer ", position_, ": must be greater than 0!");
    return halfTime;
  }

  void ReadEvaporation(TracerInfo& tracer) {
    // The same exclusion as for radioactivity, because "non_evaporating" contains "evaporating".
    if (Contains("evaporating") && !Contains("non_evaporating")) {
      tracer.evaporating = 1;
    } else if (Contains("non_evaporating")) {
      tracer.evaporating = 0;
    } else {
      Fail("FATAL: error reading parameters for tracer ", position_, ":\n need a key word \"", "evaporating",
           "\" or \"", "non_evaporating", "\"\n(may be, the number of tracers (", count_, ") is wrong?");
    }
  }

  // The text after the first '=' that follows the keyword (any text may
  // stand between them).
  std::string_view ValueAfterEquals(std::string_view key) {
    const std::size_t found = line_.find(key);
    if (found == std::string::npos) {
      Fail("FATAL: error reading parameters for tracer ", position_, ":\nneed a key word \"", key, " = xxxx\"");
    }
    const std::size_t equals = line_.find('=', found);
    if (equals == std::string::npos) {
      Fail("FATAL: error reading ", key, " for tracer ", position_, ": no \"", key, " =\" found!");
    }
    return std::string_view(line_).substr(equals + 1);
  }

  double ReadMinConc() {
    std::string_view text = ValueAfterEquals("min_conc");
    double value = 0.0;
    if (!TakeNumber(text, value)) Fail("FATAL: error reading ", "min_conc", " for tracer ", position_);
    return value;
  }

  // The word after the number is its measure, checked but not converted;
  // without a word kg/kg is assumed.
  double ReadMaxConc() {
    std::string_view text = ValueAfterEquals("max_conc");
    double value = 0.0;
    if (!TakeNumber(text, value)) Fail("FATAL: error reading ", "max_conc", " for tracer ", position_);
    std::string measure = "kg/kg";
    // Takes whatever word comes next, even the keyword of another setting, which is then refused
    // as a measure. The measure can therefore be left out only when the number ends the line.
    TakeWord(text, measure);
    if (!IsAllowedMaxConcMeasure(measure)) {
      Fail("FATAL: error reading max_conc for tracer ", position_,
           ":\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are allowed!)\nread here: ", measure);
    }
    RequireNotNegative("max_conc", value);
    return value;
  }

  // A concentration below 0 has no meaning and would turn the amounts of
  // the soil and the groundwater negative.
  void RequireNotNegative(std::string_view key, double value) {
    // Written as a negated comparison so that a NaN would be refused too; 0 is allowed.
    if (!(value >= 0.0))
      Fail("FATAL: error in ", key, " for tracer ", position_, ": must not be negative (here ", value, ")");
  }

  // The value of the key at the start of the text; an unreadable one ends
  // the run.
  template <class T>
  T ValueOf(std::string_view text, std::string_view key) {
    T value{};
    bool read = false;
    // A text takes the next word, any other type goes through TakeNumber. An int stops at the
    // first character that is not a digit, so "12.7" gives 12.
    if constexpr (std::is_same_v<T, std::string>) {
      read = TakeWord(text, value);
    } else {
      read = TakeNumber(text, value);
    }
    if (!read) Fail("FATAL: error reading ", key, " for tracer ", position_, "!");
    return value;
  }

  double ReadInitialConcentration(std::string_view key) {
    const double value = ValueOf<double>(ValueAfterEquals(key), key);
    RequireNotNegative(key, value);
    return value;
  }

  // The text right after "<key> =" (one blank before the '=').
  std::string_view ValueAfterKey(std::string_view key) {
    // Stricter than ValueAfterEquals: "statcode = 3" is found, but "statcode=3" or two blanks
    // before the '=' are not.
    const std::string keyWithEquals = std::string(key) + " =";
    const std::size_t found = line_.find(keyWithEquals);
    if (found == std::string::npos) {
      Fail("FATAL: error reading ", key, " for tracer ", position_, ":\nneed a key word \"", key, " = xxxx\"");
    }
    return std::string_view(line_).substr(found + keyWithEquals.size());
  }

  int ReadCode(std::string_view key) { return ValueOf<int>(ValueAfterKey(key), key); }

  // The value ends at the first blank, so a path cannot contain one.
  std::string ReadText(std::string_view key) { return ValueOf<std::string>(ValueAfterKey(key), key); }

  DiagnosticLog* log_;
  // The views returned by the ValueAfter methods point into this string, so it must not change
  // while they are in use.
  std::string line_;
  int position_;
  int count_;
};

// The next line of the control file without its line end.
std::string NextLine(ControlFile& file) {
  std::string line = file.ReadRestOfLine();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

tracer_ini_class::tracer_ini_class(DiagnosticLog* log, std::string controlFileName, int unused, int& tracerCount,
                                   const TracerInfo*& tracers, bool writeAsciiGrids, bool writeDoubleGrids,
                                   std::string inputDirectory, std::string outputDirectory,
                                   const PartitionTables* partitionTables, int spinUp, const HruList* hrus)
    : modelobject(log, std::move(controlFileName), unused, writeAsciiGrids, writeDoubleGrids, std::move(inputDirectory),
                  std::move(outputDirectory), partitionTables, spinUp, hrus) {
  moduleName_ = "tracer_ini";
  try {
    tracers_ = ReadSubstanceTransport();
  } catch (const ModelError&) {
    // The destructor of this class does not run when its constructor throws, so the file is closed
    // here. The error keeps its own code.
    controlFile_.Close();
    throw;
  } catch (const std::exception&) {
    controlFile_.Close();
    if (log_ != nullptr) *log_ << "FATAL: error reading the substance transport settings" << kEndEntry;
    throw ModelError{error_code::kTracerConfiguration};
  }
  // Record 0 is a placeholder and is not counted: three tracers give four records and a count of
  // 3.
  tracerCount_ = tracers_.empty() ? 0 : static_cast<int>(tracers_.size()) - 1;
  tracerCount = tracerCount_;
  // Points into tracers_, which keeps ownership; the pointer holds only as long as that vector is
  // neither changed nor released.
  tracers = tracers_.empty() ? nullptr : tracers_.data();
}

std::vector<TracerInfo> tracer_ini_class::ReadSubstanceTransport() {
  if (!controlFile_.Open(controlFileName_)) {
    if (log_ != nullptr) *log_ << "FATAL: error opening " << controlFileName_ << kEndEntry;
    throw ModelError{error_code::kFileOpen};
  }
  FindSection("[substance_transport]", true);
  int count = 0;
  std::string rest;
  ReadValue(controlFile_, count, " number of tracers in ", rest);
  if (count > kMaxTracers) {
    if (log_ != nullptr) {
      *log_ << "FATAL: not more than 9 tracer species are allowed at one time (they need a very lot of memory!)"
            << kEndEntry;
    }
    throw ModelError{error_code::kTooManyTracers};
  }
  std::vector<TracerInfo> tracers;
  // A count of 0 or less leaves the vector empty, which the constructor turns into a count of 0
  // and a null pointer.
  if (count > 0) {
    tracers.resize(1);
    // Record 0 is already there, so tracer i lands at index i. During each call the vector holds
    // just the records before i.
    for (int i = 1; i <= count; ++i) tracers.push_back(ReadTracer(tracers, i, count));
  }
  controlFile_.Close();
  return tracers;
}

TracerInfo tracer_ini_class::ReadTracer(const std::vector<TracerInfo>& earlier, int position, int count) {
  if (log_ != nullptr) *log_ << "reading parameters for tracer " << position << " ..." << kEndEntry;
  TracerLineReader reader(log_, NextLine(controlFile_), position, count);
  std::string name = TracerName(reader.Line());
  // Starts at 1 to pass over the empty record. The check comes before the other settings are read;
  // "Chloride" and "chlorine" both give "chl", so the second is refused.
  for (int k = 1; k < position; ++k) {
    if (earlier[static_cast<std::size_t>(k)].name != name) continue;
    if (log_ != nullptr) {
      *log_ << "FATAL: \n----------- ERROR in substance_transport ---------\n\nsubstance #" << position
            << " and substance #" << k << " have the same\nfirst 3 chars (lowercase) in its name (" << name << " <-> "
            << earlier[static_cast<std::size_t>(k)].name << ")\n\n--------------------------------------------------\n"
            << kEndEntry;
    }
    throw ModelError{error_code::kDuplicateTracerName};
  }
  TracerInfo tracer = reader.Read(std::move(name));
  if (log_ != nullptr) *log_ << "done." << kEndEntry;
  return tracer;
}

void tracer_ini_class::ReleaseMemory() {
  // Clearing alone would keep the capacity, hence the shrink request after it. The record pointer
  // handed out by the constructor must not be used from here on.
  tracers_.clear();
  tracers_.shrink_to_fit();
  tracerCount_ = 0;
  modelobject::ReleaseMemory();
}

}  // namespace tavrin
