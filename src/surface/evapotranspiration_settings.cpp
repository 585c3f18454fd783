/*
 * Reads the evapotranspiration section of the control file into settings_ and ends the run with an
 * error when the values cannot be used. ReadSection takes the values strictly by position through
 * small readers that share the cursor of controlFile_, so each one must leave the file exactly
 * where the next expects it. CheckMethodFits runs as soon as the method is known, CheckSettings
 * after the last value. Along the way the derived values are filled in: the wrapped month entries,
 * the night fraction and the sunshine threshold. layers_ and timeStep_ must be set beforehand,
 * because the checks compare the method with them.
 */
#include <cmath>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/text_numbers.h"
#include "surface/evapotranspiration.h"
#include "surface/evapotranspiration_settings.h"

namespace tavrin {

namespace {

// Bounds of a0, the ratio of global to clear-sky radiation that remains when the relative sunshine
// is 0; both bounds themselves are accepted.
constexpr double kLowestDiffuseShare = 0.05;
constexpr double kHighestDiffuseShare = 0.5;
// Leaves room for rounded coefficients: a sum of 0.995 passes, 1.02 does not.
constexpr double kCoefficientSumTolerance = 0.01;
constexpr double kDailyMinutes = 1440.0;
// The comparison is strict, so a step of exactly 720 minutes is not split while a daily step of
// 1440 is.
constexpr double kSplitStepMinutes = 720.0;  // above: daily temperature split
constexpr std::size_t kShortestCloudinessLine = 2;  // line end included: no cloudiness statistics
constexpr int kMonths = 12;
// A day-night difference of the air temperature never reaches the distance
// of the freezing point from absolute zero [K].
constexpr double kLargestTemperatureAmplitude = 273.15;

constexpr char kRule[] = "\n\n-----------------------------------------------------------------------\n";
constexpr char kModelBanner[] = "FATAL: \n---------------------- error in evapotranspiration model ------------------- \n";

// Both ends count as inside; NaN fails both comparisons and so counts as outside.
bool InUnitRange(double x) { return x >= 0.0 && x <= 1.0; }

// December before January and January after December.
void WrapMonths(MonthlyValues& values) {
  // Entries 1..12 must be filled before this call, otherwise the two border entries copy unread
  // values.
  values[0] = values[kMonths];
  values[kMonths + 1] = values[1];
}

}  // namespace

// Works on the normalised form, so the caller divides by the leading coefficient first. With a =
// -1 and b = 0.21, d is 0.25 - 0.21 = 0.04 and the roots are 0.5 - 0.2 = 0.3 and 0.5 + 0.2 = 0.7.
int SolveQuadratic(double& x1, double& x2, double a, double b) {
  const double d = a * a / 4.0 - b;
  if (d > 0.0) {
    x1 = -a / 2.0 - std::sqrt(d);
    x2 = -a / 2.0 + std::sqrt(d);
    return 2;
  }
  if (d == 0.0) {
    x1 = x2 = -a / 2.0;
    return 1;
  }
  x1 = x2 = 0.0;
  return 0;
}

// The highest non-zero coefficient decides the case, which also keeps each division below away
// from zero. For the cubic 0.072, -0.808, 1.749, -0.239, p is about -4.879 and q about 1.127,
// giving stationary points near 0.243 and 4.636; only the first lies in 0..1 and is returned.
std::optional<double> SunshineThreshold(const std::array<double, 4>& c) {
  if (c[3] != 0.0) {
    // The stationary points of the cubic: 3 c3 x^2 + 2 c2 x + c1 = 0.
    const double p = 2.0 * c[2] / (3.0 * c[3]);
    // p and q are the derivative's coefficients divided by 3 c3, so the same root formula as in
    // SolveQuadratic applies.
    const double q = c[1] / (3.0 * c[3]);
    const double d = p * p / 4.0 - q;
    if (d > 0.0) {
      const double x1 = -p / 2.0 - std::sqrt(d);
      const double x2 = -p / 2.0 + std::sqrt(d);
      // The larger point takes precedence when both lie in 0..1.
      if (InUnitRange(x2)) return x2;
      if (InUnitRange(x1)) return x1;
    } else if (d == 0.0 && InUnitRange(-p / 2.0)) {
      return -p / 2.0;
    }
    // A cubic without a usable stationary point ends here; its own roots are not tried instead.
    return std::nullopt;
  }
  if (c[2] != 0.0) {
    double x1 = 0.0;
    double x2 = 0.0;
    // Here the zeros of the relation itself are wanted, not its stationary points. With c0 = -0.2,
    // c1 = 0.6 and c2 = 0.8 the call gets a = 0.75 and b = -0.25, finds -1 and 0.25, and 0.25 is
    // returned.
    const int roots = SolveQuadratic(x1, x2, c[1] / c[2], c[0] / c[2]);
    if (roots == 2) {
      if (InUnitRange(x2)) return x2;
      if (InUnitRange(x1)) return x1;
    } else if (roots == 1 && InUnitRange(x1)) {
      return x1;
    }
    return std::nullopt;
  }
  // For c0 = -0.25 and c1 = 1.25 the threshold is 0.25 / 1.25 = 0.2. A constant relation has no
  // threshold and falls through to the empty result.
  if (c[1] != 0.0 && InUnitRange(-c[0] / c[1])) return -c[0] / c[1];
  return std::nullopt;
}

// The grid name, write code, statistics file and code of one output, as
// three labelled lines.
void verdunstungsmodellklasse::ReadOutputNames(OutputNames& names, const char* gridLabel, const char* writeLabel,
                                               const char* statisticsLabel) {
  std::string rest;
  ReadValue(controlFile_, names.grid, gridLabel, rest);
  ReadValue(controlFile_, names.writeCode, writeLabel, rest);
  ReadTwoValues(controlFile_, names.statistics, names.statisticsCode, statisticsLabel, rest);
}

// The order of the reads is the file format: moving, adding or dropping one shifts every value
// behind it.
void verdunstungsmodellklasse::ReadSection() {
  std::string rest;
  EvapotranspirationSettings& s = settings_;
  ReadValue(controlFile_, s.method, "Methode fuer ", rest);
  // Checked before the remaining values are read, so an unsuitable method is reported ahead of any
  // error further down the section.
  CheckMethodFits();
  // Both factor sets are read whatever the method is, so a Penman-Monteith section must contain
  // them too.
  ReadMonthlyFactors(s.pec, "PEC-parameter", "HAMON-evaporation");
  ReadMonthlyFactors(s.fh, "fh-parameter", "HAUDE-evaporation");
  ReadValue(controlFile_, s.fk, "fk - Coastfactor (WENDLING) for", rest);

  ReadOutputNames(s.potentialTranspiration, "Name of the ETP-Grids for ", "Writegrid ETP for ",
                  "Name of ETP-stat.file for ");
  ReadOutputNames(s.realTranspiration, "Name of the ETR-Grids for ", "Writegrid ETR for    ",
                  "Name of the ETR-stat.file for ");
  ReadOutputNames(s.potentialEvaporation, "Name of the evaporation_potential-grid for ", "Writegrid EVAP for    ",
                  "Name of the evaporation_potential-stat.files for ");
  ReadOutputNames(s.realEvaporation, "Name of the evaporation_real grid for ", "Writegrid evaporation real for    ",
                  "Name of the evaporation_real-stat.files for ");
  ReadOutputNames(s.snowEvaporation, "Name of the snow evaporation grid for ", "Writegrid snow evaporation for    ",
                  "Name of the evaporation_real-stat.files for ");
  ReadOutputNames(s.potentialInterception, "Name of the EIP-Grids for ", "Writegrid ETP for ",
                  "Name of EIP-stat.file for ");
  // The corrected radiation has only a statistics file and its code here, no grid name or write
  // code.
  ReadTwoValues(controlFile_, s.correctedRadiationStatistics, s.correctedRadiationStatisticsCode,
                "Name of the RGEX-stat.file for ", rest);

  // The values from here on carry no checked label; a missing number is noticed only when a read
  // fails or a later range check rejects the shifted values.
  ReadUnlabelledNumbers(s.radiation.data(), 4, "the coefficients of global radiation (a0 a1 a2 a3)");
  ReadUnlabelledNumbers(s.sunshine.data(), 4, "the coefficients of sunshine duration (CS[0] .. CS[3])");
  double transmissivity[2] = {0.0, 0.0};
  ReadUnlabelledNumbers(transmissivity, 2, "the clear-sky transmissivity (mean, amplitude)");
  s.transmissivityMean = transmissivity[0];
  s.transmissivityAmplitude = transmissivity[1];
  ReadUnlabelledNumbers(&s.amplitudeHeightScale, 1, "the height scale of the temperature amplitude");
  // Writing starts at entry 1, so the 12 numbers land in entries 1..12 and WrapMonths can then
  // fill 0 and 13.
  ReadUnlabelledNumbers(&s.temperatureAmplitude[1], kMonths, "the 12 monthly temperature amplitudes");
  WrapMonths(s.temperatureAmplitude);

  // The second number is tried only after the first succeeded, so read reaches 2 only when both
  // are there.
  int read = controlFile_.Read(s.dayFraction) == 1 ? 1 : 0;
  if (read == 1 && controlFile_.Read(s.annualVariability) == 1) ++read;
  if (read != 2) {
    FailWith(log_, error_code::kEvapotranspirationSettings,
             "FATAL: error reading fraction for temperature amplitude for day/night\n", "or the annual variability\n");
  }
  // Moves past the line of the two fractions; otherwise ReadCloudinessLine would take its
  // remainder for the cloudiness entry.
  controlFile_.ReadRestOfLine();
  ReadCloudinessLine();
  CheckSettings();
}

// Exactly 12 numbers; they may span lines, and the next read continues behind the last.
void verdunstungsmodellklasse::ReadMonthlyFactors(MonthlyValues& values, const std::string& parameter,
                                                  const std::string& method) {
  for (int month = 1; month <= kMonths; ++month) {
    if (controlFile_.Read(values[static_cast<std::size_t>(month)]) != 1) {
      FailWith(log_, error_code::kMonthlyFactors, kModelBanner, "there have to be 12 (monthly) values for the ",
               parameter, " for \n", method, " in the control file.", kRule);
    }
  }
  WrapMonths(values);
}

// Numbers without a label; the rest of the line of the last one is skipped.
void verdunstungsmodellklasse::ReadUnlabelledNumbers(double* values, int count, const std::string& what) {
  for (int k = 0; k < count; ++k) {
    if (controlFile_.Read(values[k]) != 1) {
      FailWith(log_, error_code::kEvapotranspirationSettings, "FATAL: error in control file, ", what, " for ",
               moduleName_, ": number ", k + 1, " of ", count, " cannot be read");
    }
  }
  // Two groups can therefore not share a line: sunshine coefficients written behind a3 would be
  // skipped with the rest of that line.
  controlFile_.ReadRestOfLine();
}

// "<file><code>" on a line of its own; a (nearly) empty line switches the statistics off.
void verdunstungsmodellklasse::ReadCloudinessLine() {
  const std::string line = controlFile_.ReadRestOfLine();
  // Set before the early returns, so a short or blank line still leaves a defined name and code 0.
  // A name without a readable code also keeps code 0.
  settings_.cloudinessStatistics = "cloudiness";
  settings_.cloudinessStatisticsCode = 0;
  if (line.size() <= kShortestCloudinessLine) return;
  text::TextCursor cursor(line);
  std::string word;
  if (!cursor.ReadWord(word)) return;
  settings_.cloudinessStatistics = word;
  int code = 0;
  if (cursor.Read(code)) settings_.cloudinessStatisticsCode = code;
}

// Method 1 and unknown numbers pass here; CheckSettings warns about the unknown ones.
void verdunstungsmodellklasse::CheckMethodFits() {
  const int method = settings_.method;
  if (method < 2 || method > 4) return;
  if (layers_ > 1) {
    FailWith(log_, error_code::kEvapotranspirationMethod, kModelBanner,
             "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\n",
             "for unlayered Vegetation. Actual parameters: method: ", method, ", number of layers: ", layers_, kRule);
  }
  // Exactly 1440 minutes is accepted.
  if (timeStep_ < kDailyMinutes) {
    FailWith(log_, error_code::kEvapotranspirationMethod, kModelBanner,
             "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\n",
             "for daily time steps or larger. The actual time step is less than 1440 min.\n",
             "actual parameters: method: ", method, ", timestep: ", timeStep_, " minutes", kRule);
  }
}

// The day and night temperatures move by shares of the amplitude; one
// beyond any day-night difference drives them to absurd or infinite values.
void verdunstungsmodellklasse::CheckTemperatureAmplitudes() const {
  for (int month = 1; month <= kMonths; ++month) {
    const double amplitude = settings_.temperatureAmplitude[static_cast<std::size_t>(month)];
    // Written as the condition for passing, so NaN, for which the comparison is false, reaches the
    // error as well. Entries 0 and 13 are copies and need no check of their own.
    if (std::abs(amplitude) < kLargestTemperatureAmplitude) continue;
    FailWith(log_, error_code::kEvapotranspirationSettings,
             "FATAL: error in control file, the 12 monthly temperature amplitudes for ", moduleName_, ": number ",
             month, " is ", amplitude, " K; a temperature amplitude must lie below ", kLargestTemperatureAmplitude,
             " K in magnitude");
  }
}

void verdunstungsmodellklasse::CheckSettings() {
  EvapotranspirationSettings& s = settings_;
  if (!InUnitRange(s.dayFraction)) {
    FailWith(log_, error_code::kEvapotranspirationSettings,
             "FATAL: \n---------------------------- error in control file --------------------\n\n",
             "The splitting of the temperature amplitude between day and night\n",
             "has to be done in a way that the fraction for the bright day is between 0..1\n",
             "read: amplitude_fraction_day: ", s.dayFraction, kRule);
  }
  // Computed only after the range check, so both shares lie in 0..1 and add up to 1, for example
  // 0.4 by day and 0.6 by night.
  s.nightFraction = 1.0 - s.dayFraction;
  const auto& a = s.radiation;
  if (a[0] < kLowestDiffuseShare) {
    FailWith(log_, error_code::kEvapotranspirationSettings, "FATAL: fraction of diffuse radiation is too small: ", a[0],
             " (should be 0.05 ... 0.5)\n");
  }
  if (a[0] > kHighestDiffuseShare) {
    FailWith(log_, error_code::kEvapotranspirationSettings, "FATAL: fraction of diffuse radiation is too large: ", a[0],
             " (should be 0.05 ... 0.5)\n");
  }
  // The sum is the radiation ratio at full relative sunshine, where global radiation should equal
  // clear-sky radiation.
  const double sum = a[0] + a[1] + a[2] + a[3];
  if (std::abs(sum - 1.0) > kCoefficientSumTolerance) {
    FailWith(log_, error_code::kEvapotranspirationSettings,
             "FATAL: die Koeffizienten fuer die Modellierung der Globalstrahlung muessen in ihrer Summe 1 ergeben\n",
             " derzeitige Summe: ", a[0], " + ", a[1], " + ", a[2], " + ", a[3], " = ", sum);
  }
  const auto& c = s.sunshine;
  // A lone c0 would make the sunshine independent of the radiation. Testing this first gives it
  // its own message and meets the precondition of SunshineThreshold.
  if (c[1] == 0.0 && c[2] == 0.0 && c[3] == 0.0) {
    FailWith(log_, error_code::kEvapotranspirationSettings,
             "FATAL: The coefficients for sunshine duration modelling are wrong!\n",
             "There must be at minimum a linear relationship\nbetween radiation and sunshine duration\n", "CS[0]=", c[0],
             ", CS[1]=", c[1], ", CS[2]=", c[2], ", CS[3]=", c[3], "\n\n");
  }
  const std::optional<double> threshold = SunshineThreshold(c);
  if (!threshold) {
    FailWith(log_, error_code::kEvapotranspirationSettings,
             "FATAL: \n----------------------------!! Error !! -----------------------\n",
             "The coefficients for sunshine duration modelling are wrong!\n",
             "No null point (root) was found between 0 and 1!\n", "CS[0]=", c[0], ", CS[1]=", c[1], ", CS[2]=", c[2],
             ", CS[3]=", c[3], "\n\nuse e.g.: CS[0]=0.072, CS[1]=-0.808, CS[2]=1.749, CS[3]=-0.239\n",
             "----------------------------------------------------------------");
  }
  // Dereferencing relies on FailWith ending the run when no threshold was found.
  s.sunshineThreshold = *threshold;
  // The day/night split divides by the height scale.
  const bool splitsTemperature =
      s.method == static_cast<int>(EvapotranspirationMethod::kPenmanMonteith) && timeStep_ > kSplitStepMinutes;
  // Other methods and shorter steps do not split the temperature, so their amplitudes and height
  // scale are left unchecked.
  if (splitsTemperature) CheckTemperatureAmplitudes();
  // The negated comparison rejects NaN along with zero and negative values.
  if (splitsTemperature && !(s.amplitudeHeightScale > 0.0)) {
    FailWith(log_, error_code::kEvapotranspirationSettings,
             "FATAL: error in control file, the height scale of the temperature amplitude for ", moduleName_,
             " must be above 0 m for daily Penman-Monteith steps; read: ", s.amplitudeHeightScale);
  }
  // Only a warning, so the run goes on; without a log the unknown method passes silently.
  if ((s.method < 1 || s.method > 4) && log_ != nullptr) {
    *log_ << "WARNING: evapotranspiration method " << s.method
          << " is unknown (1 Penman-Monteith, 2 Hamon, 3 Wendling, 4 Haude): no potential rates are computed"
          << kEndEntry;
  }
}

}  // namespace tavrin
