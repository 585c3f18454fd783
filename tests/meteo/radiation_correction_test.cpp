#include "meteo/radiation_correction.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/solar_geometry.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/zone_table.h"
#include "meteo/sub_interval_daylight.h"
#include "meteo/terrain_shading.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

constexpr double kPi = 3.141592653589793;
constexpr double kNodata = -9999.0;
constexpr int kRows = 3;
constexpr int kColumns = 5;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// Declination [deg] of the day of the year n, as the model's solar geometry has it.
double Declination(int n) { return -23.4 * std::cos((n + 10) / 58.09155423); }

// The section values after the switch and the time step.
struct Section {
  int method = 3;
  double spread = 2.0;
  int interval = 1;
  std::string splittings = "1";
  int shadowWriteCode = 0;
};

// A registry of the test's own with one zone over a basin of rows x
// columns cells, the module's settings and its log.
class RadiationModuleTest : public ::testing::Test {
 protected:
  RadiationModuleTest(int rows, int columns, double cellsize) {
    zones_.zoneCount = 1;
    zones_.largestCode = 1;
    zones_.entries.resize(2);
    zones_.codeToPosition = {0, 1};
    zones_.rowSpans.assign(rows + 1, RowSpan{1, columns});
    zones_.rowSpans[0] = RowSpan{};
    settings_ =
        test::SettingsOfTestGrid(rows, columns, cellsize, kNodata, zones_, registry_, dir_.File("run.ctl_0.$$$"));
  }

  void Register(const std::string& name, Matrix* grid) {
    GridRecord& record = registry_[registry_.FirstFreeRecord()];
    record.internalName = name;
    record.fileName = name;
    record.grid = grid;
  }

  const Matrix* Named(const std::string& name) const {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (!registry_[index].IsNamed()) break;
      if (registry_[index].internalName == name) return registry_[index].grid;
    }
    return nullptr;
  }

  memory_handling memory_;
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridRegistry registry_;
  ZoneTable zones_;
  SubModelSettings settings_;
  StatisticsTable statistics_;
};

// Registers the static grids of a 3 x 5 basin (zone grid, elevation model,
// slope and aspect) and builds the module from a control file written by
// the test. The columns of the basin:
//   1 flat, 2 slope 30 deg facing south, 3 slope 30 deg facing north,
//   4 slope 80 deg facing north, 5 flat, with a 200 m wall in row 3.
class RadiationCorrectionTest : public RadiationModuleTest {
 protected:
  RadiationCorrectionTest() : RadiationModuleTest(kRows, kColumns, 10.0) {
    settings_.latitude = 47.0;
    settings_.longitude = 15.0;
    settings_.referenceMeridian = 15.0;
    settings_.timeShift = 0.5;  // the midpoint of the step from 12 to 13 h is solar noon, 12 h

    zoneGrid_ = Grid(1.0);
    elevation_ = Grid(100.0);
    elevation_[3][5] = 300.0;
    slope_ = Grid(0.0);
    aspect_ = Grid(0.0);
    for (int i = 1; i <= kRows; ++i) {
      slope_[i][2] = 30.0;
      aspect_[i][2] = 180.0;
      slope_[i][3] = 30.0;
      slope_[i][4] = 80.0;
    }
    Register("zones", &zoneGrid_);
    Register("[elevation_model]", &elevation_);
    Register("slope_angle", &slope_);
    Register("slope_aspect", &aspect_);
  }

  Matrix Grid(double value) {
    Matrix m = memory_.matrix(1, kRows, 1, kColumns);
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) m[i][j] = value;
    return m;
  }

  void WriteControlFile(int switchValue, int minutes, const Section& s) {
    std::ostringstream text;
    text << "[other]\n0\n\n[radiation_correction]\n"
         << switchValue << "  flow control parameter for radiation correction\n"
         << minutes << "  time interval\n"
         << s.method << "  methode of correction\n"
         << "tkorr.asc  name of the TKORR-Grid\n0  Writegrid\n"
         << s.spread << "  spreizfaktor\n"
         << "exkorr.asc  name of the EXKORR-Grid\n0  Writegrid\n"
         << "shape.asc  name of the SHAPE-Grid\n"
         << s.shadowWriteCode << "  Writegrid\n"
         << s.interval << "  number if timesteps\n"
         << s.splittings << "  number of splittings\n";
    dir_.Write("run.ctl_0.$$$", text.str());
  }

  std::unique_ptr<expokorrklasse> Build(int switchValue = 1, int minutes = 60, const Section& s = Section{}) {
    WriteControlFile(switchValue, minutes, s);
    return std::make_unique<expokorrklasse>(&log_, statistics_, 200, settings_);
  }

  const Matrix& Factor() const { return *Named("radiation_correction"); }

  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  Matrix zoneGrid_, elevation_, slope_, aspect_;
};

// 22 March (day 81): the sun at solar noon stands at Z = 47 - delta from
// the zenith. A tilted surface facing south at noon receives the beam at
// theta = Z - 30 (Duffie and Beckman): cos 17 deg = 0.9563 for delta = 0.
// The factor is cos(theta) / cos(Z); the surface facing north sees the
// sun at Z + 30, the 80 deg north slope not at all.
TEST_F(RadiationCorrectionTest, FactorOfEachSlopeAtTheEquinoxNoon) {
  auto module = Build();
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  const double z = Radians(47.0 - Declination(81));
  const Matrix& f = Factor();
  EXPECT_NEAR(f[1][1], 1.0, 1e-12);
  EXPECT_NEAR(f[1][2] * std::cos(z), 0.9563, 0.002);
  EXPECT_NEAR(f[1][2], std::cos(z - Radians(30.0)) / std::cos(z), 0.003);
  EXPECT_NEAR(f[1][3], std::cos(z + Radians(30.0)) / std::cos(z), 0.003);
  EXPECT_EQ(f[1][4], 0.0);
  EXPECT_NEAR(f[1][5], 1.0, 1e-12);  // method 3 casts no shadows
  EXPECT_EQ((*Named("Shadow"))[1][5], 0.0);
}

// The clear-sky beam on a horizontal surface: 1367 0.86^(0.9 / cos Z) cos Z
// for the one hour of the step.
TEST_F(RadiationCorrectionTest, HorizontalSumOfTheStepIsTheClearSkyBeam) {
  auto module = Build();
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  const double cosZ = std::cos(Radians(47.0 - Declination(81)));
  const double expected = 1367.0 * std::pow(0.86, 0.9 / cosZ) * cosZ;
  EXPECT_NEAR((*Named("Ieff_max"))[2][1], expected, 0.005 * expected);
}

// The sub-intervals of 60 / 7 minutes add up to the beam of the whole hour.
TEST_F(RadiationCorrectionTest, SplittingTheStepKeepsTheSumOfTheStep) {
  auto one = Build();
  one->RunTimeStep(ModelDate{12, 22, 3, 2020});
  const double whole = (*Named("Ieff_max"))[1][1];
  one->ReleaseMemory();
  auto seven = Build(1, 60, Section{3, 2.0, 1, "7"});
  seven->RunTimeStep(ModelDate{12, 22, 3, 2020});
  EXPECT_GT(whole, 0.0);
  EXPECT_NEAR((*Named("Ieff_max"))[1][1], whole, 0.005 * whole);
}

// Closes of files written in a directory, counted by name. The opens are
// watched too, so that the events of two writes of one file in a row stay
// apart (the kernel merges an event into an identical one before it).
class ClosedWrites {
 public:
  explicit ClosedWrites(const std::string& directory) : fd_(inotify_init1(IN_NONBLOCK)) {
    if (fd_ >= 0) inotify_add_watch(fd_, directory.c_str(), IN_OPEN | IN_CLOSE_WRITE);
  }
  ~ClosedWrites() {
    if (fd_ >= 0) close(fd_);
  }
  bool Watching() const { return fd_ >= 0; }
  int Of(const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && (event->mask & IN_CLOSE_WRITE) != 0) ++counts_[event->name];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return counts_[name];
  }

 private:
  int fd_;
  std::map<std::string, int> counts_;
};

// The shadow grid changes with every sub-interval of the step; its file of
// write code 1 would be overwritten by each: it is written once a step,
// after the last sub-interval, and holds that sub-interval's shadows. The
// step of four hours to solar noon ends with the hour of the one-hour step
// below: the wall shades the two rows north of it.
TEST_F(RadiationCorrectionTest, ShadowGridIsWrittenOnceAfterTheLastSubInterval) {
  test::ScopedWorkingDirectory here(dir_.Path());
  ClosedWrites writes(dir_.Path().string());
  ASSERT_TRUE(writes.Watching());
  settings_.writeAsciiGrids = true;
  Section s{1, 2.0, 1, "4"};
  s.shadowWriteCode = 1;
  auto module = Build(1, 240, s);
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  EXPECT_EQ(writes.Of("shape.asc"), 1);
  std::istringstream file(test::ReadFile(dir_.File("shape.asc")));
  std::string word;
  for (int k = 0; k < 12; ++k) file >> word;  // the header
  std::vector<double> written;
  for (double value = 0.0; file >> value;) written.push_back(value);
  const Matrix& shadow = *Named("Shadow");
  std::vector<double> last;
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kColumns; ++j) last.push_back(shadow[i][j]);
  }
  EXPECT_EQ(written, last);
  EXPECT_EQ(shadow[1][5], 1.0);
  EXPECT_EQ(shadow[2][5], 1.0);
  EXPECT_EQ(shadow[3][5], 0.0);
  module->RunTimeStep(ModelDate{16, 22, 3, 2020});
  EXPECT_EQ(writes.Of("shape.asc"), 2);
}

TEST_F(RadiationCorrectionTest, TerrainShadowOfMethodOneGivesFactorZero) {
  auto module = Build(1, 60, Section{1, 2.0, 1, "1"});
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  const Matrix& shadow = *Named("Shadow");
  // The wall in row 3 shades the two rows north of it (drop 10 tan(43) = 9.3 m per row).
  EXPECT_EQ(shadow[1][5], 1.0);
  EXPECT_EQ(shadow[2][5], 1.0);
  EXPECT_EQ(shadow[3][5], 0.0);
  EXPECT_EQ(Factor()[1][5], 0.0);
  EXPECT_EQ(Factor()[2][5], 0.0);
  EXPECT_NEAR(Factor()[3][5], 1.0, 1e-12);
  EXPECT_NEAR(Factor()[1][1], 1.0, 1e-12);
}

// 21 December at 65 N: the noon sun stands 1.6 deg above the horizon; an
// 88 deg slope facing south would receive 35 times the horizontal beam and
// is limited to 5 times.
TEST_F(RadiationCorrectionTest, SlopeReceivesAtMostFiveTimesTheHorizontalValue) {
  settings_.latitude = 65.0;
  slope_[1][2] = 88.0;
  auto module = Build();
  module->RunTimeStep(ModelDate{12, 21, 12, 2020});
  EXPECT_NEAR(Factor()[1][2], 5.0, 1e-9);
  EXPECT_NEAR(Factor()[1][1], 1.0, 1e-12);
}

TEST_F(RadiationCorrectionTest, OvercastCellTakesTheHorizontalValue) {
  Matrix sunshine = Grid(0.5);
  sunshine[1][2] = 0.05;
  Register("sunshine_duration", &sunshine);
  auto module = Build();
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  EXPECT_NEAR(Factor()[1][2], 1.0, 1e-12);
  EXPECT_GT(Factor()[2][2], 1.3);  // sunny
  EXPECT_EQ(Factor()[1][4], 0.0);  // facing away stays dark under clouds too
}

// Method 2: T + ln(f) spread g above f = 0.2, else T - 1.6094 spread g;
// g = 0.5 without sunshine_duration.
TEST_F(RadiationCorrectionTest, TemperatureIsModifiedByTheFactor) {
  Matrix temperature = Grid(10.0);
  Register("temperature", &temperature);
  auto module = Build(1, 60, Section{2, 2.0, 1, "1"});
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  const Matrix& t = *Named("corr_temperature");
  const Matrix& f = Factor();
  EXPECT_NEAR(t[1][1], 10.0, 1e-12);
  EXPECT_NEAR(t[1][2], 10.0 + std::log(f[1][2]) * 2.0 * 0.5, 1e-9);
  EXPECT_GT(t[1][2], 10.3);
  EXPECT_NEAR(t[1][4], 10.0 - 1.6094, 1e-12);  // no direct beam at all
  EXPECT_NEAR(t[1][5], 10.0 - 1.6094, 1e-12);  // in the wall's shadow
}

TEST_F(RadiationCorrectionTest, NightStepGivesZeroAndKeepsTheTemperature) {
  Matrix temperature = Grid(-3.0);
  Register("temperature_14", &temperature);
  auto module = Build(1, 60, Section{2, 2.0, 1, "4"});
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  module->RunTimeStep(ModelDate{1, 23, 3, 2020});  // 0.5 to 1.5 h
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kColumns; ++j) {
      EXPECT_EQ(Factor()[i][j], 0.0);
      EXPECT_EQ((*Named("Ieff_max"))[i][j], 0.0);
      EXPECT_EQ((*Named("corr_temperature"))[i][j], -3.0);
      EXPECT_EQ((*Named("Shadow"))[i][j], 0.0);
    }
  }
}

TEST_F(RadiationCorrectionTest, CellsOutsideTheZonesAreNodataAndLeftAlone) {
  zoneGrid_[2][3] = kNodata;
  Matrix temperature = Grid(5.0);
  Register("temperature", &temperature);
  auto module = Build(1, 60, Section{4, 2.0, 1, "1"});
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  EXPECT_EQ(Factor()[2][3], kNodata);
  EXPECT_EQ((*Named("Ieff_max"))[2][3], kNodata);
  EXPECT_EQ((*Named("corr_temperature"))[2][3], kNodata);
  EXPECT_GT(Factor()[1][3], 0.0);
}

// With interval 3 the steps 1, 4, 7 are computed (each writes its time
// line); the daily temperature_night follows the temperature every step.
TEST_F(RadiationCorrectionTest, IntervalSkipsStepsButNightTemperatureFollowsEveryStep) {
  Matrix temperature = Grid(0.0);
  Register("temperature", &temperature);
  auto module = Build(1, 1440, Section{3, 2.0, 3, "24"});
  const Matrix* night = Named("temperature_night");
  ASSERT_NE(night, nullptr);
  ASSERT_NE(night, &temperature);
  std::vector<int> computed;
  for (int step = 1; step <= 7; ++step) {
    temperature[1][1] = step;
    const std::size_t before = console_.str().size();
    module->RunTimeStep(ModelDate{24, step, 6, 2020});
    if (console_.str().find("(time of meteo data)", before) != std::string::npos) computed.push_back(step);
    EXPECT_EQ((*night)[1][1], step);
  }
  EXPECT_EQ(computed, (std::vector<int>{1, 4, 7}));
}

TEST_F(RadiationCorrectionTest, NightTemperatureIsTheTemperatureGridForShortSteps) {
  Matrix temperature = Grid(0.0);
  Register("temperature", &temperature);
  auto module = Build(1, 720);
  EXPECT_EQ(Named("temperature_night"), nullptr);
  EXPECT_EQ(Named("corr_temperature"), nullptr);  // method 3
}

TEST_F(RadiationCorrectionTest, SwitchedOffModuleOnlyKeepsTheNightTemperature) {
  Matrix temperature = Grid(1.0);
  Register("temperature", &temperature);
  auto module = Build(0, 1440);
  EXPECT_EQ(module->GetRadiationCorrectionGrid(), nullptr);
  EXPECT_EQ(Named("radiation_correction"), nullptr);
  temperature[2][2] = 8.0;
  module->RunTimeStep(ModelDate{24, 1, 6, 2020});
  ASSERT_NE(Named("temperature_night"), nullptr);
  EXPECT_EQ((*Named("temperature_night"))[2][2], 8.0);
  module->ReleaseMemory();
  EXPECT_EQ(Named("temperature_night"), nullptr);
}

TEST_F(RadiationCorrectionTest, FactorGridIsHandedOverOnlyForSwitchOne) {
  auto one = Build(1);
  EXPECT_EQ(one->GetRadiationCorrectionGrid(), &Factor());
  one->ReleaseMemory();
  EXPECT_EQ(Named("radiation_correction"), nullptr);
  auto two = Build(2);
  EXPECT_EQ(two->GetRadiationCorrectionGrid(), nullptr);
  two->RunTimeStep(ModelDate{12, 22, 3, 2020});
  EXPECT_NEAR(Factor()[1][1], 1.0, 1e-12);  // computed all the same
}

TEST_F(RadiationCorrectionTest, InvalidMethodBecomesTwo) {
  Matrix temperature = Grid(1.0);
  Register("temperature", &temperature);
  auto module = Build(1, 60, Section{7, 2.0, 1, "1"});
  EXPECT_NE(Named("corr_temperature"), nullptr);
  module->RunTimeStep(ModelDate{12, 22, 3, 2020});
  EXPECT_EQ((*Named("Shadow"))[1][5], 1.0);
}

// A rough basin of 23 x 31 cells with holes outside the zones, random
// slopes (level to 89 degrees) and aspects and a sunshine grid with
// overcast cells, computed by the module and, sub-interval by
// sub-interval, the plain way: the shadow grid cleared whole and marked,
// the beam of every lit cell from its slope's and the sun's cosine and
// sine. The sums, factors and shadows are the same to the bit over days
// of 24 sub-intervals in winter and summer (with a slope changed between
// them) and over a step that ends in daylight.
class RoughBasinTest : public RadiationModuleTest {
 protected:
  static constexpr int kBasinRows = 23;
  static constexpr int kBasinColumns = 31;

  RoughBasinTest() : RadiationModuleTest(kBasinRows, kBasinColumns, 25.0) {
    settings_.latitude = 47.15;
    settings_.longitude = 9.82;
    settings_.referenceMeridian = 15.0;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (Matrix* m : {&zoneGrid_, &elevation_, &slope_, &aspect_, &sunshine_}) {
      *m = memory_.matrix(1, kBasinRows, 1, kBasinColumns);
    }
    for (int i = 1; i <= kBasinRows; ++i) {
      for (int j = 1; j <= kBasinColumns; ++j) {
        zoneGrid_[i][j] = unit(random) < 0.08 ? kNodata : 1.0;
        elevation_[i][j] = 900.0 + 120.0 * std::sin(i / 3.0) * std::cos(j / 4.0) + 40.0 * unit(random);
        slope_[i][j] = unit(random) < 0.1 ? 0.0 : 89.0 * unit(random) * unit(random);
        aspect_[i][j] = 360.0 * unit(random);
        sunshine_[i][j] = unit(random) < 0.3 ? 0.05 : 0.6;
      }
    }
    Register("zones", &zoneGrid_);
    Register("[elevation_model]", &elevation_);
    Register("slope_angle", &slope_);
    Register("slope_aspect", &aspect_);
    Register("sunshine_duration", &sunshine_);
  }

  std::unique_ptr<expokorrklasse> Build(int minutes, int splittings) {
    std::ostringstream text;
    text << "[radiation_correction]\n1\n"
         << minutes << "\n1\ntkorr.asc\n0\n2.0\nexkorr.asc\n0\nshape.asc\n0\n1\n"
         << splittings << "\n";
    dir_.Write("run.ctl_0.$$$", text.str());
    return std::make_unique<expokorrklasse>(&log_, statistics_, 200, settings_);
  }

  const Matrix& Grid(const std::string& name) const {
    const Matrix* grid = Named(name);
    if (grid == nullptr) throw std::runtime_error("no grid " + name);
    return *grid;
  }

  // The plain step: the sums of the inclined beam and the shadows of the last sub-interval.
  struct PlainStep {
    Matrix sums;
    Matrix shadow;
    double horizontal = 0.0;
  };
  PlainStep Plain(const ModelDate& date, int minutes, int splittings) {
    constexpr double kRad = kModelPi / 180.0;
    const SolarGeometry geometry(nullptr, SolarSite{settings_.latitude, settings_.longitude, 15.0},
                                 calendar::kCommonYearMonthLengths);
    const int day = static_cast<int>(date.day);
    const int month = static_cast<int>(date.month);
    double sunrise = 0.0;
    double sunset = 0.0;
    geometry.SunriseSunset(day, month, sunrise, sunset, settings_.latitude, settings_.longitude);
    sunrise = std::fmod(sunrise + 24.0, 24.0);
    sunset = std::fmod(sunset + 24.0, 24.0);
    PlainStep step{memory_.matrix(1, kBasinRows, 1, kBasinColumns), memory_.matrix(1, kBasinRows, 1, kBasinColumns)};
    const ShadingTerrain terrain{&elevation_, &zoneGrid_, kBasinRows, kBasinColumns, 25.0, kNodata};
    const double hours = minutes / 60.0;
    const double h = hours / splittings;
    const double first = static_cast<double>(date.hour) - (1.0 - 0.5 / splittings) * hours;
    for (int k = 0; k < splittings; ++k) {
      const double t = first + k * h;
      const SubIntervalDaylight light = DaylightOfSubInterval(t - h / 2.0, t + h / 2.0, sunrise, sunset);
      for (int i = 1; i <= kBasinRows; ++i)
        for (int j = 1; j <= kBasinColumns; ++j) step.shadow[i][j] = 0.0;
      if (light.night) continue;
      double azimuth = 0.0;
      double elevation = 0.0;
      geometry.SunAzimuth(day, month, azimuth, elevation, settings_.latitude, settings_.longitude,
                          t - light.nightShare * h / 2.0 + light.beforeSunrise);
      const double zenith = kModelPi / 2.0 - elevation;
      const double cosZ = std::cos(zenith);
      const double beam = elevation > 0.017 ? DirectBeamEnergy(cosZ, h, light.dayShare) : 0.0;
      step.horizontal += beam * cosZ;
      MarkTerrainShadows(terrain, azimuth, elevation, step.shadow);
      for (int i = 1; i <= kBasinRows; ++i) {
        for (int j = 1; j <= kBasinColumns; ++j) {
          if (zoneGrid_[i][j] == kNodata) continue;
          double c = 0.0;
          if (step.shadow[i][j] < 0.5) {
            c = SolarGeometry::IncidenceCosine(aspect_[i][j] * kRad, slope_[i][j] * kRad, azimuth, zenith);
            if (c <= 0.0) {
              c = 0.0;
            } else if (sunshine_[i][j] < 0.1) {
              c = cosZ;
            }
          }
          step.sums[i][j] += std::min(c, 5.0 * cosZ) * beam;
        }
      }
    }
    return step;
  }

  void ExpectTheStepOfThePlainComputation(expokorrklasse& module, const ModelDate& date, int minutes, int splittings) {
    module.RunTimeStep(date);
    const PlainStep plain = Plain(date, minutes, splittings);
    ASSERT_GT(plain.horizontal, 0.0);
    int differing = 0;
    int lit = 0;
    for (int i = 1; i <= kBasinRows; ++i) {
      for (int j = 1; j <= kBasinColumns; ++j) {
        if (zoneGrid_[i][j] == kNodata) continue;
        differing += Grid("Ieff_max")[i][j] != plain.sums[i][j] ? 1 : 0;
        differing += Grid("radiation_correction")[i][j] != plain.sums[i][j] / plain.horizontal ? 1 : 0;
        differing += Grid("Shadow")[i][j] != plain.shadow[i][j] ? 1 : 0;
        lit += plain.sums[i][j] > 0.0 ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0) << date.day << "." << date.month << " " << date.hour << " h";
    EXPECT_GT(lit, kBasinRows * kBasinColumns / 3);
  }

  Matrix zoneGrid_, elevation_, slope_, aspect_, sunshine_;
};

TEST_F(RoughBasinTest, DaysOfSubIntervalsGiveThePlainSumsToTheBit) {
  auto module = Build(1440, 24);
  ExpectTheStepOfThePlainComputation(*module, ModelDate{24, 5, 1, 2019}, 1440, 24);
  slope_[7][9] = 45.0;
  slope_[12][20] = 0.0;
  ExpectTheStepOfThePlainComputation(*module, ModelDate{24, 21, 6, 2019}, 1440, 24);
  ExpectTheStepOfThePlainComputation(*module, ModelDate{24, 22, 6, 2019}, 1440, 24);
}

TEST_F(RoughBasinTest, StepEndingInDaylightLeavesThePlainShadowsOfItsLastSun) {
  auto module = Build(360, 6);
  ExpectTheStepOfThePlainComputation(*module, ModelDate{14, 10, 2, 2019}, 360, 6);
  ExpectTheStepOfThePlainComputation(*module, ModelDate{14, 11, 2, 2019}, 360, 6);
  int shaded = 0;
  for (int i = 1; i <= kBasinRows; ++i)
    for (int j = 1; j <= kBasinColumns; ++j) shaded += Grid("Shadow")[i][j] == 1.0 ? 1 : 0;
  EXPECT_GT(shaded, 0);
}

struct FailureCase {
  std::string name;
  std::string splittings;   // the last value of the section
  const char* missingGrid;  // removed from the registry before the build
  int code;
  std::string message;
};

class RadiationCorrectionFailure : public RadiationCorrectionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RadiationCorrectionFailure, EndsTheRunWithItsCodeAndMessage) {
  const FailureCase& c = GetParam();
  if (c.missingGrid != nullptr) {
    // Rename the record so that the rest of the registry stays contiguous.
    for (int index = 1; registry_[index].IsNamed(); ++index)
      if (registry_[index].internalName == c.missingGrid) registry_[index].internalName = "renamed";
  }
  Section s;
  s.splittings = c.splittings;
  EXPECT_EQ(ErrorCodeOf([&] { Build(1, 60, s); }), c.code);
  EXPECT_TRUE(Logged(c.message)) << console_.str();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RadiationCorrectionFailure,
    ::testing::Values(
        FailureCase{"NoSplitting", "0", nullptr, 17,
                    "error in control file, number of splittings for radiation_correction: 0; the time step must be "
                    "split into at least 1 interval!"},
        FailureCase{"UnreadableValue", "many", nullptr, 17,
                    "error in control file, number of splittings for ; radiation_correctionnot found!"},
        // A one-hour step holds 3600 sub-intervals of a second; more would
        // only make the step endless.
        FailureCase{"TooManySplittings", "3601", nullptr, 17,
                    "error in control file, number of splittings for radiation_correction: 3601; a sub-interval of the "
                    "time step of 60 minutes must last at least one second, so at most 3600 splittings!"},
        FailureCase{"LargestInteger", "2147483647", nullptr, 17, "so at most 3600 splittings!"},
        FailureCase{"NoAspect", "1", "slope_aspect", 33, "slope_aspect not found in memory"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(RadiationCorrectionTest, FullRegistryEndsTheRun) {
  Matrix filler = Grid(0.0);
  while (registry_.FirstFreeRecord() < GridRegistry::kLastRecord - 2)
    Register("filler" + std::to_string(registry_.FirstFreeRecord()), &filler);
  EXPECT_EQ(ErrorCodeOf([&] { Build(); }), 12);
  EXPECT_TRUE(Logged("no free grid left1000"));
}

TEST_F(RadiationCorrectionTest, MissingSectionIsAControlFileError) {
  dir_.Write("run.ctl_0.$$$", "[other]\n0\n");
  EXPECT_EQ(ErrorCodeOf([&] { expokorrklasse(&log_, statistics_, 200, settings_); }), 17);
}

struct DaylightCase {
  double start, end, sunrise, sunset;
  double nightShare;
  bool night;
};

class SubIntervalDaylightTest : public ::testing::TestWithParam<DaylightCase> {};

TEST_P(SubIntervalDaylightTest, NightShareOfTheSubInterval) {
  const DaylightCase& c = GetParam();
  const SubIntervalDaylight d = DaylightOfSubInterval(c.start, c.end, c.sunrise, c.sunset);
  EXPECT_EQ(d.night, c.night);
  EXPECT_NEAR(d.nightShare, c.nightShare, 1e-12);
  EXPECT_NEAR(d.dayShare, c.night ? 0.0 : 1.0 - c.nightShare, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(DayWithinTheClockDayAndAcrossMidnight, SubIntervalDaylightTest,
                         ::testing::Values(DaylightCase{12.0, 13.0, 6.0, 18.0, 0.0, false},  // full day
                                           DaylightCase{5.5, 6.5, 6.0, 18.0, 0.5, false},    // sunrise inside
                                           DaylightCase{17.5, 18.5, 6.0, 18.0, 0.5, false},  // sunset inside
                                           DaylightCase{20.0, 21.0, 6.0, 18.0, 1.0, true},   // evening
                                           DaylightCase{5.0, 6.0, 6.0, 18.0, 1.0, true},     // ends at sunrise
                                           DaylightCase{5.03, 6.03, 6.0, 18.0, 1.0, true},   // 97 % dark
                                           DaylightCase{22.0, 23.0, 20.0, 4.0, 0.0, false},  // day across midnight
                                           DaylightCase{2.0, 3.0, 20.0, 4.0, 0.0, false},
                                           DaylightCase{3.5, 4.5, 20.0, 4.0, 0.5, false},
                                           DaylightCase{10.0, 11.0, 20.0, 4.0, 1.0, true}));

// 1367 W/m2 times 0.86^0.9 = 0.87307 with the sun in the zenith.
TEST(DirectBeamEnergy, ClearSkyBeamOfAnHour) {
  EXPECT_NEAR(DirectBeamEnergy(1.0, 1.0, 1.0), 1193.49, 0.01);
  EXPECT_NEAR(DirectBeamEnergy(0.5, 0.5, 0.5), 1367.0 * std::pow(0.86, 1.8) * 0.25, 1e-9);
}

}  // namespace
}  // namespace tavrin
