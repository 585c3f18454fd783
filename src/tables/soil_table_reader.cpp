#include "tables/soil_table_reader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/formatted_text.h"
#include "framework/model_error.h"
#include "framework/string_helpers.h"
#include "tables/soil_block_text.h"
#include "tables/soil_hydraulics.h"

namespace tavrin {

namespace {

// --- old-format rows --------------------------------------------------------

constexpr double kTopLayerThickness = 0.05;      // [m]
constexpr double kMinRowLayerThickness = 0.1;    // twice the top layer [m]
constexpr double kTopLayerMidDepth = 0.025;      // [m]
constexpr double kRowReductionDepthLimit = 2.0;  // [m]
constexpr int kMinRowLayers = 2;                 // the top layer and one below
constexpr double kPercent = 0.01;
constexpr double kDefaultTau = 0.5;
constexpr double kNotGiven = -1.0;

// The general row message, after any specific one, ends the reading.
[[noreturn]] void RowUnreadable(const SoilTableEntry& entry, DiagnosticLog& log, std::string_view row) {
  log << "FATAL: soil table code " << entry.code << ": some values could not be read\n" << row << kEndEntry;
  throw ModelError{kSoilRowError};
}

// The conductivities of two neighbouring layers are limited to this ratio;
// a limit of 0 or below would divide by it and turn the soil's fluxes into
// infinities and NaN.
bool MaxRatioUsable(const SoilTableEntry& entry, DiagnosticLog& log) {
  if (entry.maxratio > 0.0) return true;
  log << "FATAL: soil table code " << entry.code << ": maxratio must be above 0 (here " << entry.maxratio << ")"
      << kEndEntry;
  return false;
}

// --- values of the horizons -------------------------------------------------

// Beyond these no soil exists, and the fluxes and storages of the column
// would overflow to infinities and NaN.
constexpr double kThickestLayer = 1000.0;     // [m]
constexpr double kLargestConductivity = 1.0;  // [m/s], open gravel lies near 1e-2

// A layer value without physical meaning: named with its layer; false
// after the message.
bool LayerValuesValid(const SoilTableEntry& entry, DiagnosticLog& log, std::string_view key, const LayerValues& values,
                      std::string_view rule, bool (*valid)(double, int, const SoilTableEntry&)) {
  for (int k = 1; k <= entry.LayerCount; ++k) {
    const double value = values[static_cast<std::size_t>(k)];
    if (valid(value, k, entry)) continue;
    log << "FATAL: soil table code " << entry.code << ": " << key << " " << rule << " (layer " << k << ": " << value
        << ")" << kEndEntry;
    return false;
  }
  return true;
}

// The retention curve of van Genuchten (1980): a saturated content within
// 0..1 above the residual one, alpha above 0 and n above 1 (m = 1 - 1/n
// above 0); and a depth reduction of the conductivity that is no negative
// base of a power.
bool RetentionValuesValid(const SoilTableEntry& e, DiagnosticLog& log) {
  return LayerValuesValid(e, log, "theta_sat", e.theta_sat, "must lie above 0 and at most 1",
                          [](double v, int, const SoilTableEntry&) { return v > 0.0 && v <= 1.0; }) &&
         LayerValuesValid(e, log, "theta_res", e.theta_res, "must lie within 0 and below theta_sat",
                          [](double v, int k, const SoilTableEntry& s) {
                            return v >= 0.0 && v < s.theta_sat[static_cast<std::size_t>(k)];
                          }) &&
         LayerValuesValid(e, log, "alpha", e.alpha, "must be above 0",
                          [](double v, int, const SoilTableEntry&) { return v > 0.0 && std::isfinite(v); }) &&
         LayerValuesValid(e, log, "Par_n", e.Par_n, "must be above 1",
                          [](double v, int, const SoilTableEntry&) { return v > 1.0 && std::isfinite(v); }) &&
         LayerValuesValid(e, log, "k_recession", e.k_recession, "must not be negative",
                          [](double v, int, const SoilTableEntry&) { return v >= 0.0 && std::isfinite(v); });
}

// The layers as the column takes them: thickness after the scaling,
// conductivity after the reduction with depth.
bool LayerGeometryValid(const SoilTableEntry& e, DiagnosticLog& log) {
  return LayerValuesValid(e, log, "thickness", e.thickness,
                          "must lie above 0 and at most " + Formatted("%g", kThickestLayer) + " m",
                          [](double v, int, const SoilTableEntry&) { return v > 0.0 && v <= kThickestLayer; }) &&
         LayerValuesValid(e, log, "ksat", e.ksat,
                          "must lie within 0 and " + Formatted("%g", kLargestConductivity) + " m/s",
                          [](double v, int, const SoilTableEntry&) { return v >= 0.0 && v <= kLargestConductivity; });
}

// The fields of a row by number (1-based), each converted as a whole.
class RowFields {
 public:
  explicit RowFields(std::string_view row) { Tokenize(row, " \t\r\n", fields_, false); }
  bool Integer(std::size_t number, int& value) const {
    return number <= fields_.size() && ParseInteger(fields_[number - 1], value);
  }
  bool Real(std::size_t number, double& value) const {
    return number <= fields_.size() && ParseReal(fields_[number - 1], value);
  }
  bool Word(std::size_t number, std::string& word) const {
    if (number > fields_.size()) return false;
    word = fields_[number - 1];
    return true;
  }

 private:
  std::vector<std::string> fields_;
};

void AllocateLayerValues(SoilTableEntry& entry) {
  const std::size_t size = static_cast<std::size_t>(entry.LayerCount) + 1;
  for (LayerValues* values : {&entry.thickness, &entry.ksat, &entry.theta_sat, &entry.theta_res, &entry.Par_m,
                              &entry.Par_n, &entry.alpha, &entry.Par_tau}) {
    values->assign(size, 0.0);
  }
  // The soil and heat modules read these of every layer: the block defaults.
  entry.k_recession.assign(size, 1.0);
  for (LayerValues* values : {&entry.DryHeatCapacity, &entry.DryDensity, &entry.DryThermalConduct}) {
    values->assign(size, kNotGiven);
  }
}

// Layers: 0.05 m on top, then t - 0.05 m, then t each. Conductivity
// K0 r^z at the layer midpoint depth z [m]; below 2 m it stays constant.
void SetRowLayers(SoilTableEntry& entry, double t) {
  std::vector<double>& d = entry.thickness;
  d[1] = kTopLayerThickness;
  d[2] = t - kTopLayerThickness;
  for (int i = 3; i <= entry.LayerCount; ++i) d[i] = t;
  const double k0 = entry.ksat_topmodel;
  const double r = entry.KReduction;
  entry.ksat[1] = k0 * std::pow(r, kTopLayerMidDepth);
  entry.ksat[2] = k0 * std::pow(r, d[1] + (d[2] - d[1]) / 2.0);
  for (int i = 3; i <= entry.LayerCount; ++i) {
    const double z = (i - 1.5) * t;
    entry.ksat[i] = z <= kRowReductionDepthLimit ? k0 * std::pow(r, z) : entry.ksat[i - 1];
  }
  entry.SoilDepth = 0.0;
  for (int i = 1; i <= entry.LayerCount; ++i) entry.SoilDepth += d[i];
}

// --- blocks -------------------------------------------------------------------

constexpr double kMacroRateFactor = 3600000.0;  // mm/h -> m/s
constexpr double kLogKMinNotPositive = -27.631;
constexpr double kGrainSizeSumTolerance = 1e-4;

// A block that cannot be read: the general block message follows.
struct BlockUnreadable {};

class BlockParser {
 public:
  BlockParser(SoilTableEntry& entry, DiagnosticLog& log, std::string_view block)
      : entry_(entry), log_(log), block_(block) {}

  void Parse();

 private:
  void ReadCodeAndName();
  void ReadLayers();
  // A list by horizon into the values; false when the key is absent.
  bool ReadList(std::string_view key, LayerValues& values);
  void ReadRequiredList(std::string_view key, LayerValues& values) {
    if (!ReadList(key, values)) throw BlockUnreadable{};
  }
  void ReadListOr(std::string_view key, LayerValues& values, double absent) {
    if (!ReadList(key, values)) values.assign(values.size(), absent);
  }
  // A single value; false when the key is absent.
  bool ReadSingle(std::string_view key, double& value);
  void ReadSingleOr(std::string_view key, double& value, double absent) {
    if (!ReadSingle(key, value)) value = absent;
  }
  void ReadThickness();
  void ReadGrainSizeDist();
  void CheckGrainSizeDist();
  void ReadFrozenSoilAndMacropores();
  void ReadParM();
  void ReduceKsatWithDepth();

  SoilTableEntry& entry_;
  DiagnosticLog& log_;
  std::string_view block_;
  std::string_view body_;  // from the first "{"
};

void BlockParser::ReadCodeAndName() {
  const std::size_t brace = block_.find('{');
  if (brace == std::string_view::npos) throw BlockUnreadable{};
  std::vector<std::string> head;
  Tokenize(block_.substr(0, brace), " \t\r\n", head, false);
  if (head.size() < 2 || !ParseInteger(head[0], entry_.code)) throw BlockUnreadable{};
  if (head[1].size() > kSoilNameLength) {
    log_ << "FATAL: soil table code " << entry_.code << ": the soil type name is longer than "
         << static_cast<int>(kSoilNameLength) << " characters" << kEndEntry;
    throw BlockUnreadable{};
  }
  entry_.name = head[1];
  body_ = block_.substr(brace);
}

// "layers": one integer per horizon, the numbers of numerical layers.
void BlockParser::ReadLayers() {
  const std::optional<std::string_view> value = KeyValue(body_, "layers", KeyOccurrence::Last);
  if (!value) throw BlockUnreadable{};
  const std::vector<std::string> pieces = SplitValue(*value);
  if (pieces.empty()) throw BlockUnreadable{};
  entry_.HorizonCount = static_cast<int>(pieces.size());
  entry_.LayersPerHorizon.assign(pieces.size() + 1, 0);
  long long total = 0;
  for (std::size_t k = 1; k <= pieces.size(); ++k) {
    int layers = 0;
    if (!ParseInteger(pieces[k - 1], layers) || layers < 0) throw BlockUnreadable{};
    entry_.LayersPerHorizon[k] = layers;
    total += layers;
    if (total > kMaxSoilLayers) {
      log_ << "FATAL: soil table code " << entry_.code << ": more than " << kMaxSoilLayers << " soil layers"
           << kEndEntry;
      throw BlockUnreadable{};
    }
  }
  if (total < 1) throw BlockUnreadable{};
  entry_.LayerCount = static_cast<int>(total);
  entry_.LayersPerHorizon[0] = entry_.LayerCount;
  AllocateLayerValues(entry_);
}

// The k-th number goes to every layer of horizon k; horizons beyond the
// list take its last number, numbers beyond the horizons are ignored.
bool BlockParser::ReadList(std::string_view key, LayerValues& values) {
  const std::optional<std::string_view> value = KeyValue(body_, key, KeyOccurrence::Last);
  if (!value) return false;
  // Every number a horizon takes must be one; text beyond them is ignored
  // as the stream conversion ignored it.
  const std::vector<std::string> pieces = SplitValue(*value);
  const std::size_t used = std::min(pieces.size(), static_cast<std::size_t>(entry_.HorizonCount));
  if (used == 0) throw BlockUnreadable{};
  std::vector<double> numbers(used);
  for (std::size_t p = 0; p < used; ++p) {
    if (!ParseReal(pieces[p], numbers[p])) throw BlockUnreadable{};
  }
  int layer = 1;
  for (int k = 1; k <= entry_.HorizonCount; ++k) {
    const double number = numbers[std::min<std::size_t>(k, numbers.size()) - 1];
    for (int i = 0; i < entry_.LayersPerHorizon[k]; ++i) values[layer++] = number;
  }
  values[0] = values[1];
  return true;
}

bool BlockParser::ReadSingle(std::string_view key, double& value) {
  const std::optional<std::string_view> text = KeyValue(body_, key, KeyOccurrence::First);
  if (!text) return false;
  const std::vector<std::string> pieces = SplitValue(*text);
  if (pieces.empty() || !ParseReal(pieces[0], value)) throw BlockUnreadable{};  // words after it are ignored
  return true;
}

void BlockParser::ReadThickness() {
  ReadRequiredList("thickness", entry_.thickness);
  ReadSingleOr("EvapMaxDepth", entry_.EvapMaxDepth, entry_.thickness[1]);
  const bool scaled = ReadSingle("ThicknessScaling", entry_.ThicknessScaling);
  if (!scaled) entry_.ThicknessScaling = 1.0;
  if (scaled && entry_.ThicknessScaling != 1.0) {
    log_ << "INFO: Soil layers for landuse " << entry_.code << " will be scaled by a factor of "
         << entry_.ThicknessScaling << kEndEntry;
  }
  entry_.SoilDepth = 0.0;
  entry_.thickness[0] *= entry_.ThicknessScaling;
  for (int i = 1; i <= entry_.LayerCount; ++i) {
    entry_.thickness[i] *= entry_.ThicknessScaling;
    entry_.SoilDepth += entry_.thickness[i];
  }
}

// Up to seven fractions at the first "GrainSizeDist"; missing ones at the
// end keep their previous values.
void BlockParser::ReadGrainSizeDist() {
  const std::optional<std::string_view> value = KeyValue(body_, "GrainSizeDist", KeyOccurrence::First);
  if (!value) return;
  const std::vector<std::string> pieces = SplitValue(*value);
  const std::size_t used = std::min(pieces.size(), entry_.GrainSizeDist.size());
  if (used == 0) throw BlockUnreadable{};
  for (std::size_t p = 0; p < used; ++p) {
    if (!ParseReal(pieces[p], entry_.GrainSizeDist[p])) throw BlockUnreadable{};
  }
  CheckGrainSizeDist();
}

void BlockParser::CheckGrainSizeDist() {
  const auto& fractions = entry_.GrainSizeDist;
  if (!(fractions[0] > 0.0)) {
    log_ << "FATAL: Grainsize distribution: fraction of sand must be > 0 \nsoil type: " << entry_.code << "\n"
         << block_ << kEndEntry;
    throw BlockUnreadable{};
  }
  double sum = 0.0;
  for (const double fraction : fractions) {
    if (!(fraction >= 0.0)) {
      log_ << "FATAL: Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: "
           << entry_.code << "\n"
           << block_ << kEndEntry;
      throw BlockUnreadable{};
    }
    sum += fraction;
  }
  if (!(std::fabs(sum - 1.0) <= kGrainSizeSumTolerance)) {
    log_ << "FATAL: Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n soil "
            "type: "
         << entry_.code << "\n"
         << block_ << kEndEntry;
    throw BlockUnreadable{};
  }
}

void BlockParser::ReadFrozenSoilAndMacropores() {
  ReadSingleOr("PMacroThresh", entry_.PMacroThresh, 1000.0);
  ReadSingleOr("MacroCapacity", entry_.MacroCapacity, 0.0);
  ReadSingleOr("CapacityRedu", entry_.CapacityRedu, 1.0);
  ReadSingleOr("MacroDepth", entry_.MacroDepth, 1.0);
  ReadListOr("DryHeatCapacity", entry_.DryHeatCapacity, kNotGiven);
  ReadListOr("DryDensity", entry_.DryDensity, kNotGiven);
  ReadListOr("DryThermalConduct", entry_.DryThermalConduct, kNotGiven);
  if (ReadSingle("KMinFrozenSoil", entry_.KMinFrozenSoil)) {
    entry_.LogKMinFrozenSoil = entry_.KMinFrozenSoil > 0.0 ? std::log(entry_.KMinFrozenSoil) : kLogKMinNotPositive;
  }
  entry_.PMacroThresh /= kMacroRateFactor;
  entry_.MacroCapacity /= kMacroRateFactor;
}

void BlockParser::ReadParM() {
  if (ReadList("Par_m", entry_.Par_m)) return;
  for (int i = 0; i <= entry_.LayerCount; ++i) {
    entry_.Par_m[i] = entry_.Par_n[i] == 0.0 ? 0.0 : 1.0 - 1.0 / entry_.Par_n[i];
  }
}

// ksat of the layers whose midpoint lies no deeper than MaxInterflowDepth
// below the surface is reduced to ksat r^e, with r the k_recession of the
// layer's horizon and e [m] the midpoint depth below the horizon's top.
void BlockParser::ReduceKsatWithDepth() {
  const std::vector<double>& d = entry_.thickness;
  double z = 0.0;
  int layer = 0;
  for (int k = 1; k <= entry_.HorizonCount; ++k) {
    double e = 0.0;
    for (int n = 0; n < entry_.LayersPerHorizon[k]; ++n) {
      ++layer;
      z += layer == 1 ? d[1] / 2.0 : (d[layer - 1] + d[layer]) / 2.0;
      e += n == 0 ? d[layer] / 2.0 : (d[layer - 1] + d[layer]) / 2.0;
      if (z > entry_.MaxInterflowDepth) return;
      entry_.ksat[layer] *= std::pow(entry_.k_recession[layer], e);
    }
  }
}

void BlockParser::Parse() {
  if (block_.find("MultipleHorizons") == std::string_view::npos) {
    log_ << "FATAL: soil table definition method unknown " << block_ << kEndEntry;
    throw ModelError{kSoilBlockError};
  }
  try {
    ReadCodeAndName();
    ReadLayers();
    ReadRequiredList("ksat", entry_.ksat);
    ReadRequiredList("theta_sat", entry_.theta_sat);
    ReadRequiredList("theta_res", entry_.theta_res);
    ReadRequiredList("alpha", entry_.alpha);
    ReadRequiredList("Par_n", entry_.Par_n);
    ReadThickness();
    ReadGrainSizeDist();
    for (int p = 0; p < kSiltingUpParameters; ++p) {
      const std::string key = (p < 10 ? "SU_PAR0" : "SU_PAR") + std::to_string(p);
      ReadSingleOr(key, entry_.SU_PAR[p], 0.0);
    }
    ReadListOr("Par_tau", entry_.Par_tau, kDefaultTau);
    ReadListOr("k_recession", entry_.k_recession, 1.0);
    ReadFrozenSoilAndMacropores();
    ReadSingleOr("maxratio", entry_.maxratio, 1000.0);
    if (!MaxRatioUsable(entry_, log_)) throw BlockUnreadable{};
    ReadSingleOr("FCap", entry_.FCap, 25.0);
    ReadSingleOr("mSB", entry_.mSB, 35.0);
    ReadSingleOr("ksat_topmodel", entry_.ksat_topmodel, 1e-5);
    ReadSingleOr("suction", entry_.suction, 300.0);
    entry_.CapacityDifference = (entry_.mSB - entry_.FCap) * kPercent;
    ReadParM();
    ReadSingleOr("MaxInterflowDepth", entry_.MaxInterflowDepth, 2.0);
    if (!RetentionValuesValid(entry_, log_)) throw BlockUnreadable{};
    BuildSoilLayerTables(entry_);
  } catch (const BlockUnreadable&) {
    log_ << "FATAL: Soil table code " << entry_.code << ": some values could not be read\n" << block_ << kEndEntry;
    throw ModelError{kSoilBlockError};
  }
  ReduceKsatWithDepth();
  if (!LayerGeometryValid(entry_, log_)) throw ModelError{kSoilBlockError};
}

// --- the table --------------------------------------------------------------

bool IsBlockStart(std::string_view line) {
  return line.find("MultipleHorizons") != std::string_view::npos || line.find("method") != std::string_view::npos ||
         line.find('{') != std::string_view::npos;
}

// The next line with its line end; false at the end of the file.
bool ReadLine(ControlFile& file, std::string& line) {
  if (file.AtEnd()) return false;
  line = file.ReadRestOfLine();
  return !(line.empty() && file.AtEnd());
}

void CheckEqualLayerCounts(const SoilTableEntry& entry, const SoilTableEntry& previous, DiagnosticLog& log) {
  if (entry.LayerCount == previous.LayerCount) return;
  log << "FATAL: the numbers of soil layers has to be equal for all soil types\n(here: soil type " << entry.code << ": "
      << entry.LayerCount << " layers, but soil type " << previous.code << ": " << previous.LayerCount << " layers)\n\n"
      << kEndEntry;
  throw ModelError{kSoilRowError};
}

}  // namespace

void ParseSoilRow(SoilTableEntry& entry, DiagnosticLog& log, std::string_view row, int /*variant*/) {
  const RowFields fields(row);
  std::string name;
  if (!fields.Integer(1, entry.code) || !fields.Word(2, name) || !fields.Real(3, entry.FCap) ||
      !fields.Real(4, entry.mSB) || !fields.Real(5, entry.ksat_topmodel) || !fields.Real(6, entry.suction)) {
    RowUnreadable(entry, log, row);
  }
  if (name.size() > kSoilNameLength) {
    log << "FATAL: soil table code " << entry.code << ": the soil type name is longer than "
        << static_cast<int>(kSoilNameLength) << " characters" << kEndEntry;
    RowUnreadable(entry, log, row);
  }
  entry.name = name;
  entry.CapacityDifference = (entry.mSB - entry.FCap) * kPercent;

  if (!fields.Integer(7, entry.method)) RowUnreadable(entry, log, row);
  if (entry.method != 1) {
    log << "FATAL: error reading soil parameters for soil type " << entry.code
        << ": only old method 1 (van-Genuchten Parameter) is supported in Tavrin newer than 6.4.\n"
           "Use the new soil type table format instead."
        << kEndEntry;
    RowUnreadable(entry, log, row);
  }

  double thetaS = 0.0, thetaR = 0.0, a = 0.0, n = 0.0;
  int layers = 0;
  if (!fields.Real(8, thetaS) || !fields.Real(9, thetaR) || !fields.Real(10, a) || !fields.Real(11, n) ||
      !fields.Integer(12, layers)) {
    RowUnreadable(entry, log, row);
  }
  if (layers < kMinRowLayers || layers > kMaxSoilLayers) {
    log << "FATAL: soil table code " << entry.code << ": an old-format row needs " << kMinRowLayers << " to "
        << kMaxSoilLayers << " layers (here " << layers << ")" << kEndEntry;
    RowUnreadable(entry, log, row);
  }
  entry.LayerCount = layers;
  AllocateLayerValues(entry);
  for (int i = 0; i <= layers; ++i) {
    entry.theta_sat[i] = thetaS;
    entry.theta_res[i] = thetaR;
    entry.alpha[i] = a;
    entry.Par_n[i] = n;
    entry.Par_m[i] = 1.0 - 1.0 / n;
    entry.Par_tau[i] = kDefaultTau;
  }

  double t = 0.0;
  if (!fields.Real(13, t) || !fields.Real(14, entry.maxratio) || !fields.Real(15, entry.KReduction)) {
    RowUnreadable(entry, log, row);
  }
  if (!MaxRatioUsable(entry, log)) RowUnreadable(entry, log, row);
  if (!RetentionValuesValid(entry, log)) RowUnreadable(entry, log, row);
  // The conductivity falls with depth as a power of the reduction.
  if (!(entry.KReduction >= 0.0)) {
    log << "FATAL: soil table code " << entry.code << ": the reduction of ksat with depth must not be negative (here "
        << entry.KReduction << ")" << kEndEntry;
    RowUnreadable(entry, log, row);
  }
  entry.thickness[0] = t;
  BuildSoilLayerTables(entry);
  if (!(t >= kMinRowLayerThickness)) {
    log << "FATAL: \nerror soil type " << entry.code << ":\nthickness of single layers (here " << t
        << " m)\nhas to be at minimum twice as thick as the\nthickness of the top layer (here " << kTopLayerThickness
        << " m)" << kEndEntry;
    RowUnreadable(entry, log, row);
  }
  SetRowLayers(entry, t);
  if (!LayerGeometryValid(entry, log)) RowUnreadable(entry, log, row);
}

void ParseSoilBlock(SoilTableEntry& entry, DiagnosticLog& log, std::string_view block) {
  BlockParser(entry, log, block).Parse();
}

void ReadSoilTable(modelobject& owner, ControlFile& file, DiagnosticLog& log, int variant, SoilTable& table) {
  owner.FindSection("[soil_table]", true);
  int count = 0;
  std::string rest;
  owner.ReadValue(file, count, "number of soil types ", rest);
  if (count < 0) {
    log << "FATAL: error in control file, the number of soil types in [soil_table] must not be negative (here " << count
        << ")" << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  // Element 0 holds the count. The entries are constructed as their lines
  // are read, so that a count far beyond the file's text ends with the
  // message below instead of exhausting the memory first.
  table.clear();
  table.emplace_back(0).code = count;

  std::string text;
  std::string line;
  for (int j = 1; j <= count; ++j) {
    table.emplace_back(j);
    if (!ReadLine(file, text)) {
      log << "FATAL: soil table: the control file ends before soil type " << j << " of " << count << kEndEntry;
      throw ModelError{error_code::kControlFile};
    }
    if (!IsBlockStart(text)) {
      ParseSoilRow(table[j], log, text, variant);
    } else {
      while (text.find('}') == std::string::npos) {
        if (!ReadLine(file, line)) {
          log << "FATAL: soil table: the control file ends before the closing \"}\" of soil type " << j << "\n"
              << text << kEndEntry;
          throw ModelError{kSoilBlockError};
        }
        text += line;
      }
      ParseSoilBlock(table[j], log, text);
    }
    if (j >= 2) CheckEqualLayerCounts(table[j], table[j - 1], log);
  }
}

}  // namespace tavrin
