/*
 * Builds one line of text that says how a variable was interpolated and from which inputs.
 * DescriptionLine first collects the names, column counts and weighting numbers as plain printf
 * arguments, then the method number selects the format that uses some of them. StationFile
 * supplies the entries of the station file list and covers a list shorter than the two entries
 * asked for. The settings are only read, and the text is returned to the caller, not written
 * anywhere here.
 */
#include "framework/statistics_text.h"
#include "meteo/interpolation_settings.h"

// The first line of an interpolator's statistics file: the variable, the
// method and its inputs, the zone grid and the control file.

namespace tavrin {

namespace {

// An index past the list gives an entry with an empty file name. That entry is static because the
// caller keeps a pointer into its name after the return; a local one would leave the pointer
// dangling.
const StationFileLine& StationFile(const InterpolationSettings& s, std::size_t index) {
  static const StationFileLine kNone;
  return index < s.stationFiles.size() ? s.stationFiles[index] : kNone;
}

}  // namespace

// The char pointers taken below point into the arguments' own strings, which therefore have to
// stay unchanged until the line is built.
std::string DescriptionLine(const InterpolationSettings& settings, const std::string& variableName,
                            const std::string& zoneFileName, const std::string& controlFileName) {
  const char* v = variableName.c_str();
  const char* z = zoneFileName.c_str();
  const char* k = controlFileName.c_str();
  const char* f0 = StationFile(settings, 0).fileName.c_str();
  // Asked for with every method, although the section reader stores a second station file only for
  // the two methods that combine gradients and residuals; otherwise this is the empty name.
  const char* f1 = StationFile(settings, 1).fileName.c_str();
  const int a0 = StationFile(settings, 0).additionalColumns;
  const int a1 = StationFile(settings, 1).additionalColumns;
  const double p = settings.idwWeight;
  const double f = settings.idwFraction;
  const double d = settings.maxDistance;

  std::string line;
  // There is no default case: a method number without a case here returns an empty line. The
  // arguments of each call have to follow the order and types of its format, which differ from
  // case to case.
  switch (static_cast<InterpolationMethod>(settings.method)) {
    case InterpolationMethod::kDistanceWeighting:
      // The widths pad with blanks: a weight of 2 prints as " 2.0" and a distance of 50000 as "
      // 50000".
      AppendFormatted(line,
                      "%s interpolated with idw from %s, zones from %s, weighting = %4.1f,  maxentf = %8.0f, control "
                      "file %s, additional columns: %d",
                      v, f0, z, p, d, k, a0);
      break;
    case InterpolationMethod::kRegressionFile:
      // One regression file, appended behind the text so far.
      AppendFormatted(line, "%s interpolated with regression from ", v);
      // The text before ends with a blank and this piece starts with one, so two blanks precede
      // the file name. No station file is named for this method.
      AppendFormatted(line, " %s,", settings.regressionFileName.c_str());
      AppendFormatted(line, " zones from %s, control file: %s", z, k);
      break;
    case InterpolationMethod::kDistanceWeightingWithRegressionFile:
      // The numbers go in as weight, fraction, distance. One decimal is kept, so a fraction of
      // 0.33 shows as " 0.3".
      AppendFormatted(line,
                      "%s interpolated with idw+regression from %s, zones from %s,weighting = %4.1f, fraction "
                      "distance: = %4.1f max distance = %8.0f, control file %s, additional columns: %d",
                      v, f0, z, p, f, d, k, a0);
      break;
    case InterpolationMethod::kNearestStation:
      AppendFormatted(line,
                      "%s interpolated with Thiessen from %s, zones from %s, control file %s, additional columns: %d",
                      v, f0, z, k, a0);
      break;
    case InterpolationMethod::kBilinearLookup:
      AppendFormatted(line,
                      "%s interpolated with bilinear interpolation from %s, zones from %s, control file %s, "
                      "additional columns: %d",
                      v, f0, z, k, a0);
      break;
    case InterpolationMethod::kBilinearLookupWithElevation:
      // Each file name is followed by its own column count: the first station file holds the
      // gradients, the second the residuals.
      AppendFormatted(line,
                      "%s interpolated with bilinear interpolation of gradients (%s, add. col.: %d) and residuals "
                      "(%s, add. col.: %d), linearly combined, zones from %s, control file %s",
                      v, f0, a0, f1, a1, z, k);
      break;
    case InterpolationMethod::kBicubicSpline:
      AppendFormatted(line,
                      "%s interpolated with bicubic spline interpolation (%s, add. col.: %d), zones from %s, control "
                      "file %s",
                      v, f0, a0, z, k);
      break;
    case InterpolationMethod::kBicubicSplinesWithElevation:
      AppendFormatted(line,
                      "%s interpolated with bicubic spline interpolation of gradients (%s, add. col.: %d) and "
                      "residuals (%s, add. col.: %d), linearly combined, zones from %s, control file %s",
                      v, f0, a0, f1, a1, z, k);
      break;
    case InterpolationMethod::kReadyMadeGrids:
      // The station file entry is the grid list here, and a0 is the number of words skipped before
      // the grid name in its records.
      AppendFormatted(line,
                      "%s read in from grids containing already interpolated data (%s, add. col.: %d) zones from %s, "
                      "control file %s",
                      v, f0, a0, z, k);
      break;
    case InterpolationMethod::kElevationRegression:
      // From here on the formats leave out the zone grid and the column count, so z and a0 are not
      // passed.
      AppendFormatted(line,
                      "%s interpolated with elevation dependent regression for values taken from %s, control file %s",
                      v, f0, k);
      break;
    case InterpolationMethod::kElevationRegressionWithDistanceWeighting:
      AppendFormatted(line,
                      "%s interpolated with elevation dependent regression + idw, all values taken from %s, control "
                      "file %s",
                      v, f0, k);
      break;
    case InterpolationMethod::kNearestStationWithLapseRate:
      // The lapse rates themselves do not appear in the text, only the station file they are
      // combined with.
      AppendFormatted(line,
                      "%s interpolated with Thiessen plus elevation lapserate, all values taken from %s, control file "
                      "%s",
                      v, f0, k);
      break;
  }
  // No format ends with a line break, so the text comes back without one.
  return line;
}

}  // namespace tavrin
