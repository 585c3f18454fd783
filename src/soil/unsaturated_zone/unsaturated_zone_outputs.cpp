/*
 * Prepares the outputs of the unsaturated zone: the zonal statistics, the files and buffers that
 * follow one control cell, the configuration tag, and the soil water lines appended to the model
 * log at the start. Each statistic fills one slot of statistics_ through CreateStatistic, and
 * StatisticWriters later collects the slots that have a writer, so an output switched off by the
 * settings simply leaves its slot without one. ControlPointInRegion decides whether this instance
 * handles the control cell, both for the single-point files and for the log line. The control
 * cell's water and the means are read from the current moisture stack, so that stack has to be
 * filled before the start lines are written.
 */
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/formatted_text.h"
#include "framework/grid_registry.h"
#include "framework/lost_writes.h"
#include "framework/unit_conversions.h"
#include "framework/zone_copy.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

constexpr int kLevelDecimals = 5;
constexpr int kRunoffDecimals = 6;
constexpr int kRiverDecimals = 7;
constexpr int kEntryDateBytes = 32;  // the date part of one buffer entry
constexpr char kImmobilisedInfix[] = "_immo";

// The statistic name of immobilised water: "_immo" before the extension of
// the file name part; no extension gives nothing.
std::string ImmobilisedName(const std::string& name) {
  // The last dot of the whole name is searched, so it has to lie after the last slash to count as
  // an extension: "out/sb2.stat" gives "out/sb2_immo.stat", while "out.d/sb2" gives an empty
  // string because its dot belongs to the directory.
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < start) return {};
  return name.substr(0, dot) + kImmobilisedInfix + name.substr(dot);
}

}  // namespace

// Fills one slot of statistics_. The zones are copied before the writer is made because the writer
// receives a span over s.zones; resizing that vector later would leave the span pointing at freed
// memory.
void unsatzonmodellklasse::CreateStatistic(Statistic which, const soil::NamedOutput& output, const char* caption,
                                           int decimals, StatisticsTable& table, int capacity) {
  // The first element of the list is not passed to the writer. An empty list is passed as it is,
  // since subspan(1) of an empty span is undefined.
  std::span<const int> outputList(outputListCodes_);
  OwnStatistic& s = statistics_[which];
  s.zones = ZeroedZoneCopy(soilModelZones);
  s.writer = std::make_unique<zonalstatistic>(log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(s.zones),
                                              output.writeCode, decimals, output.fileName, outputDirectory_,
                                              outputList.empty() ? outputList : outputList.subspan(1));
  s.writer->WriteHeader(caption, moduleName_, table, capacity);
}

// The statistics of every run (and SUBSTEPS with the dynamic step).
void unsatzonmodellklasse::CreateStatistics(StatisticsTable& table, int capacity) {
  using namespace soil;
  const auto& st = settings_.statistics;
  CreateStatistic(kGwStand, st[kGwStandStat], "groundwater level [m below surface] (GWSTAND)", kLevelDecimals, table,
                  capacity);
  CreateStatistic(kGwn, st[kGwnStat], "groundwater recharge per zone [mm] (GWN)", kLevelDecimals, table, capacity);
  CreateStatistic(kSb1, st[kSb1Stat], "rel. soil moisture 0..root depth per zone ", kLevelDecimals, table, capacity);
  CreateStatistic(kSb2, st[kSb2Stat], "abs. soil moisture 0..profile depth per zone ", kLevelDecimals, table, capacity);
  CreateStatistic(kRoot, st[kRootStat], "root depth [mm per zone] ", kLevelDecimals, table, capacity);
  CreateStatistic(kInfex, st[kInfexStat], "Infiltration excess [mm per zone]  ", kLevelDecimals, table, capacity);
  CreateStatistic(kQd, st[kQdStat], "direct discharge [mm per Zone] (QD)", kRunoffDecimals, table, capacity);
  CreateStatistic(kQi, st[kQiStat], "Interflow [mm per zone]", kRunoffDecimals, table, capacity);
  CreateStatistic(kQb, st[kQbStat], "base flow [mm per Zone]", kRunoffDecimals, table, capacity);
  CreateStatistic(kQg, st[kQgStat], "total runoff [mm per zone] (sum of QB, QI und QD)", kRunoffDecimals, table,
                  capacity);
  CreateStatistic(kMacro, st[kMacroStat], "macropore_infiltration_per_zone_[mm] ", kRunoffDecimals, table, capacity);
  CreateStatistic(kInfilt, st[kInfiltStat], "total_infiltration_per_zone_[mm] ", kRunoffDecimals, table, capacity);
  // With another method this slot gets no writer here, and StatisticWriters then passes over it.
  if (settings_.method == kDynamicStepMethod) {
    CreateStatistic(kSubsteps, settings_.substepsStatistic, "Number_of_Substeps_per_Time_Step[-] ", kRunoffDecimals,
                    table, capacity);
  }
}

// Drainage and ponding get their statistics only for a setting of exactly 1, the same test
// BuildConfigurationTag uses for its "+dr," and "+po," parts.
void unsatzonmodellklasse::CreateConditionalStatistics(StatisticsTable& table, int capacity) {
  using namespace soil;
  const auto& st = settings_.statistics;
  if (settings_.drainage == 1) {
    CreateStatistic(kQDrain, st[kQDrainStat], "drainage discharge [mm per zone] (QDRAIN)", kLevelDecimals, table,
                    capacity);
  }
  if (settings_.pond == 1) {
    CreateStatistic(kPond, st[kPondStat], "ponding water storage content [mm per zone]  ", kLevelDecimals, table,
                    capacity);
  }
}

// With dynamic glaciers: the soil water immobilised or mobilised when the
// glacier extent changes.
void unsatzonmodellklasse::CreateGlacierStatistic(StatisticsTable& table, int capacity) {
  // Holds exactly when FindGrid gives a nonzero result for both "GlacierizedCells" and
  // "GlacierMassBalance"; "ice_firn" alone is not enough.
  const bool dynamicGlaciers = (FindGrid("ice_firn") != 0 || FindGrid("GlacierMassBalance") != 0) &&
                               FindGrid("GlacierizedCells") != 0 && FindGrid("GlacierMassBalance") != 0;
  if (!dynamicGlaciers) return;
  const soil::NamedOutput& sb2 = settings_.statistics[soil::kSb2Stat];
  // The name is derived from the SB_2_ file, so both files share directory and extension. A name
  // without an extension fails here, because no distinct second name could be formed from it.
  const std::string name = ImmobilisedName(sb2.fileName);
  if (name.empty()) {
    FailWith(log_, error_code::kUnsatzonNotAnErrorCode, "FATAL: ", moduleName_, ": the name of the SB_2_ statistics ",
             sb2.fileName, " has no extension to place \"", kImmobilisedInfix, "\" before");
  }
  CreateStatistic(kSb2Immobilised, soil::NamedOutput{name, sb2.writeCode},
                  "immobilised or mobilised soil water by glacier resizing 0..profile depth per zone ", kLevelDecimals,
                  table, capacity);
}

// The subbasins with a cell of glacier share above 0.
void unsatzonmodellklasse::FindGlacierSubbasins() {
  if (in_.glacier == nullptr) return;
  // Zone positions start at 1, so index 0 stays unused: 3 zones give 4 flags. Without a glacier
  // grid the vector is left as it was.
  glacierSubbasins_.assign(static_cast<std::size_t>(soilModelZones.zoneCount) + 1, false);
  ForEachDomainCell([&](int i, int j) {
    // Written as a negated comparison so that a NaN share is skipped as well as 0 and negative
    // values.
    if (!((*in_.glacier)[i][j] > 0.0)) return;
    const int zone = ZonePositionOfCode(soilModelZones, (*soilZoneGrid_)[i][j]);
    if (zone > 0) glacierSubbasins_[static_cast<std::size_t>(zone)] = true;
  });
}

// Without a region grid the single instance holds every cell.
bool unsatzonmodellklasse::ControlPointInRegion() const {
  // A control row below 1 means that no control point is set; testing it first keeps the region
  // grid from being read at such a row.
  if (settings_.controlRow < 1) return false;
  if (regionGrid_ == nullptr) return true;
  return (*regionGrid_)[settings_.controlRow][settings_.controlColumn] == static_cast<double>(instanceNumber_);
}

// Counts whole entries, not single values. It is 0 for a buffer that OpenSinglePointFile has not
// set up, as when the control point lies in another region.
int unsatzonmodellklasse::SinglePointCapacity(soil::SinglePointLine file) const {
  return singlePoint_[static_cast<std::size_t>(file)].capacity;
}

// The buffers of the detail rows and the files with their header lines.
void unsatzonmodellklasse::CreateSinglePointFiles() {
  using namespace soil;
  if (!ControlPointInRegion()) return;
  const int r = settings_.controlRow;
  const int c = settings_.controlColumn;
  // A firstLevel of -1 means no level columns. The evaporation file starts at 0 because its index
  // 0 holds the evaporation from the first layer; the other layer files start at 1.
  struct Header {
    SinglePointLine file;
    std::string caption;  // after the date columns
    int firstLevel;       // of the level columns
    const char* failure;
  };
  // There are 18 fixed columns, followed by six for each land use layer, so two layers give 18 +
  // 12 = 30 columns.
  std::string other =
      Formatted("otherdata[%d][%d]", r, c) +
      "QD\tQI\tDELTAGW/QB\tQINF\tGWIN\tGWEX\tGWN\tUPRISE\tPERCOL\tMACR\tQDRAIN\tACT_POND\tINFEX\tGWST\tG"
      "WLEVEL\tROOT" +
      "\tAlbedo\tRSE";
  for (int k = 1; k <= landuseLayers_; ++k) {
    other += Formatted("\tLAI_%d\tVCF_%d\tRSC_%d\tRSI_%d\tROOT_%d\tZ0_%d", k, k, k, k, k, k);
  }
  const Header headers[] = {
      {kHydraulicHeadFile, Formatted("hhyd[%d][%d]", r, c), 1,
       "FATAL: error opening file for hydraulic head (single point) \n-> check disk space or user rights"},
      {kOtherDataFile, other, -1,
       "FATAL: error opening file for other detail data (single point) \n-> check disk space or user rights"},
      {kThetaFile, Formatted("theta[%d][%d]", r, c), 1,
       "FATAL: error opening file for soil theta (single point) \n-> check disk space or user rights"},
      {kQBottomFile, Formatted("q_bottom[%d][%d]", r, c), 1,
       "FATAL: error opening file for bottom fluxes (single point) \n-> check disk space or user rights"},
      {kEtrDetailFile, Formatted("etr[%d][%d](etr[0] is evaporation from first layer)", r, c), 0,
       "FATAL: error opening file for transpiration/evaporation per layer (single point) \n-> check disk space or "
       "user rights"},
      {kInterflowFile, Formatted("interflow_per_layer[%d][%d]", r, c), 1,
       "FATAL: error opening file for interflow (single point) \n-> check disk space or user rights"},
  };
  for (const Header& h : headers) {
    std::string line = h.caption;
    // For control cell 5, 7 and three layers the theta line becomes "theta[5][7][1]", "[2]",
    // "[3]", each followed by a tab; the caption runs straight into the first level number.
    if (h.firstLevel >= 0) {
      for (int k = h.firstLevel; k <= nlayers_; ++k) line += Formatted("[%d]\t", k);
    }
    // Layer files hold nlayers_ + 1 values per entry, so that a layer number can serve directly as
    // the index within an entry.
    const int values =
        h.file == kOtherDataFile ? LastOtherDataIndex(landuseLayers_) + 1 : nlayers_ + 1;  // with the unused index 0
    OpenSinglePointFile(singlePoint_[static_cast<std::size_t>(h.file)],
                        settings_.singlePointFiles[static_cast<std::size_t>(h.file)], values, line, h.failure);
  }
}

// A buffer of whole entries in at most 2 MiB, and the file with its header
// line (the date columns, then the caption).
void unsatzonmodellklasse::OpenSinglePointFile(SinglePointBuffer& buffer, const std::string& fileName,
                                               int valuesPerEntry, const std::string& header, const char* failure) {
  buffer.fileName = fileName;
  buffer.valuesPerEntry = valuesPerEntry;
  // Integer division keeps only whole entries, and the lower bound of 1 keeps the buffer usable
  // when one entry alone exceeds the limit. With 31 values an entry takes 31 * 8 + 32 = 280 bytes,
  // so 2 MiB hold 7489 entries.
  buffer.capacity =
      std::max(1, kStatisticsBufferBytes / (static_cast<int>(sizeof(double)) * buffer.valuesPerEntry + kEntryDateBytes));
  buffer.dates.assign(static_cast<std::size_t>(buffer.capacity), ModelDate{});
  buffer.values.assign(static_cast<std::size_t>(buffer.capacity) * static_cast<std::size_t>(buffer.valuesPerEntry),
                       0.0);
  const std::string line = "YY\tMM\tDD\tHH\t" + header + "\n";
  // Opening with "wt" empties a file left from an earlier run.
  FileHandle file(buffer.fileName, "wt");
  if (!file) FailWith(log_, error_code::kUnsatzonSinglePointFile, std::string_view(failure));
  std::fputs(line.c_str(), file.get());
  // The header may still sit in the stream's buffer after fputs, so a full disk can show up only
  // on closing; the result of Close is therefore checked as strictly as the opening.
  if (!file.Close()) FailWith(log_, error_code::kUnsatzonSinglePointFile, std::string_view(failure));
}

// Joins a short mark for each active option in a fixed order: flow times, drainage and ponding
// together give "+ft,+dr,+po,". With no option active the tag is empty, and every interaction
// value above 1 gives the same "+srf2,".
void unsatzonmodellklasse::BuildConfigurationTag() {
  const int interaction = settings_.surfaceWaterInteraction;
  configurationTag_ = std::string(in_.flowTimes != nullptr ? "+ft," : "") +
                      (FindGrid("irrigation_amounts") != 0 ? "+ir," : "") +
                      (interaction == 1  ? "+srf1"
                       : interaction > 1 ? "+srf2,"
                                         : "") +
                      (settings_.drainage == 1 ? "+dr," : "") + (settings_.clay == 1 ? "+cl," : "") +
                      (settings_.pond == 1 ? "+po," : "");
}

// The control cell's line needs its soil, so only a domain cell has one.
bool unsatzonmodellklasse::ControlCellLogged() const {
  // The region test comes first, so IsDomainCell is not asked about a control row below 1.
  return ControlPointInRegion() && IsDomainCell(settings_.controlRow, settings_.controlColumn);
}

// Sums moisture times thickness over the layers in mm: a layer of 0.5 m at a moisture of 0.3 adds
// 150 mm. Call it only when ControlCellLogged holds, since it looks up the cell's soil without a
// check of its own.
double unsatzonmodellklasse::ControlCellWater() const {
  const int r = settings_.controlRow;
  const int c = settings_.controlColumn;
  const SoilTableEntry& soil = SoilOfCell(r, c);
  double water = 0.0;
  for (int k = 1; k <= nlayers_; ++k) water += own_.theta.stack[r][c][k] * soil.thickness[k] * kMmPerM;
  return water;
}

// Every term of the means is weighted with the cell's relative area a (1
// without "RelCellArea"): U = sum a (1 - g) sum_k theta_k d_k over the
// unglacierized parts, G = sum a g sum_k thetaS_k d_k over the glacierized
// ones (glacier share g, water saturated under the ice), W = X = sum a; a
// mean without cells is 0.
unsatzonmodellklasse::SoilWaterMeans unsatzonmodellklasse::MeanSoilWater() {
  // "GlacierizedCells" takes precedence; "ice_firn" is the fallback, and without either grid every
  // cell counts as free of ice.
  const Matrix* glacier = Optional("GlacierizedCells");
  if (glacier == nullptr) glacier = Optional("ice_firn");
  double U = 0.0, G = 0.0, W = 0.0;
  ForEachDomainCell([&](int i, int j) {
    if (!((*soilZoneGrid_)[i][j] > 0.0)) return;
    if (regionGrid_ != nullptr && (*regionGrid_)[i][j] != static_cast<double>(instanceNumber_)) return;
    const double a = cellWeights_ != nullptr ? (*cellWeights_)[i][j] : 1.0;
    // Clamping turns a negative nodata value into a share of 0 and keeps 1 - g from going
    // negative.
    const double g = glacier != nullptr ? std::clamp((*glacier)[i][j], 0.0, 1.0) : 0.0;
    const SoilTableEntry& soil = SoilOfCell(i, j);
    double water = 0.0, saturated = 0.0;
    for (int k = 1; k <= nlayers_; ++k) {
      water += own_.theta.stack[i][j][k] * soil.thickness[k];
      saturated += soil.theta_sat[k] * soil.thickness[k];
    }
    // Take two cells of weight 1, one ice-free with 0.6 m of water, the other with g = 0.5, 0.4 m
    // of water and 0.8 m at saturation. U is 0.6 + 0.2 = 0.8, G is 0.4 and W is 2, so the means
    // are 0.4 and 0.2.
    U += a * (1.0 - g) * water;
    G += a * g * saturated;
    W += a;
  });
  if (!(W > 0.0)) return {};
  // Both sums are divided by the same total weight, which is why WriteStartOfRunLines may add the
  // two means to get the mean of all cells.
  return {U / W, G / W};
}

// The soil water of the control point and the mean soil water of the
// domain at the start, appended to the model log.
void unsatzonmodellklasse::WriteStartOfRunLines() {
  // The lines are gathered first and appended in one go. Where neither condition below holds, the
  // text stays empty and the log is not opened.
  std::string text;
  if (ControlCellLogged()) {
    text += Formatted("soil water content (for control point r=%d c=%d) at model-start: %lf mm\n", settings_.controlRow,
                      settings_.controlColumn, ControlCellWater());
  }
  // Only instance 0 logs the means; another instance can still log the line of its control point.
  if (instanceNumber_ == 0) {
    const SoilWaterMeans means = MeanSoilWater();
    text += Formatted("mean soil water content for all cells at model-start: %lf m^3/m^2\n",
                      means.unglacierized + means.glacierized);
    text += Formatted(
        "mean soil water content for unglacierized or only partly unglacierized cells at model-start: %lf m^3/m^2\n",
        means.unglacierized);
    text +=
        Formatted("mean soil water content for partly or completely glacierized cells at model-start: %lf m^3/m^2\n",
                  means.glacierized);
  }
  AppendToModelLog(text);
}

// Lines of the model log; a log that cannot be written loses them with a
// word on standard error.
void unsatzonmodellklasse::AppendToModelLog(const std::string& text) const {
  if (text.empty()) return;
  const std::string name = ModelLogName();
  // Append mode keeps what the log already holds and creates the file if it does not exist, hence
  // the early return for an empty text.
  FileHandle file(name, "a+");
  if (file) std::fputs(text.c_str(), file.get());
  // Close is reached only for an opened file. A failure is reported but does not stop the run,
  // unlike that of a single-point file.
  if (!file || !file.Close()) ReportLostWrite("model log", name);
}

// The pointers are borrowed: statistics_ keeps ownership, so they are valid only as long as their
// slots keep the same writers. They come in slot order, without null entries.
std::vector<zonalstatistic*> unsatzonmodellklasse::StatisticWriters() const {
  std::vector<zonalstatistic*> writers;
  for (const OwnStatistic& s : statistics_) {
    if (s.writer != nullptr) writers.push_back(s.writer.get());
  }
  return writers;
}

}  // namespace tavrin
