// A coupled model run against the test partner (coupling_partner.py): the
// program waits for the partner's semaphore file and hands its output back
// in each coupling mode exactly when the mode's date part changes; both
// sides' observations are compared with the steps of the run.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "application/coupling_settings.h"
#include "support/model_run_files.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

const std::string kPartner = std::string(TAVRIN_TEST_DATA_DIR) + "/../e2e/coupling_partner.py";

// The six steps of the run, irregular on purpose: each pair of
// neighbouring steps differs in another set of date parts. At step k both
// stations, and so every cell of the temperature grid, hold k.
struct Step {
  int year, month, day, hour;
};
const Step kSteps[] = {{2000, 12, 31, 6}, {2000, 12, 31, 18}, {2001, 1, 1, 18},
                       {2001, 1, 2, 18},  {2001, 2, 2, 18},   {2001, 2, 2, 20}};

std::string StationFile() {
  std::string text =
      "two stations\nYY MM DD HH 500 900\nYY MM DD HH 1000 1400\nYY MM DD HH 2000 2300\nYY MM DD HH a b\n";
  int k = 0;
  for (const Step& s : kSteps) {
    ++k;
    text += std::to_string(s.year) + " " + std::to_string(s.month) + " " + std::to_string(s.day) + " " +
            std::to_string(s.hour) + " " + std::to_string(k) + " " + std::to_string(k) + "\n";
  }
  return text;
}

const char kTemperatureSection[] =
    "[temperature]\n4 nearest station\nt.dat\nnone\ntemperature.grd\n0\n1.0\ntemperature.stat 2001\n999\n2.0\n"
    "0.5\n1000\n0\n1.0\n-60\n-60\n60\n60\n0\n";

std::string CouplingSection(char mode, const std::string& informFile) {
  return std::string("[ExternalCoupling]\n1 Coupling mode\nsem.txt name of the semaphore file\n") +
         "100 wait interval for scanning for external grids\n" + mode +
         " coupling mode for external grids\n60 the external model's timestep in minutes\n"
         "1 number external grids (to read)\next_in.asc values 0 1\n"
         "4 number external grids (to write)\nsum.asc temperature Sum\nmean.asc temperature Mean\n"
         "total.asc temperature SumTotal_DMY back.asc values Current\n"
         "1 number external Stats (to write)\nstat.txt temperature Sum\n" +
         informFile + " semaphore file name for informing the external model\nready semaphore Content\n";
}

std::string ControlFile(char mode, const std::string& informFile) {
  test::RunControlFile control;
  control.meteo = "[meteo_data_count]\n1\n[meteo_names]\ntemperature\n";
  control.standardGrids = "[standard_grids]\n1\nvalues.asc values fillcode = 0 writecode = 0\n";
  control.extra = kTemperatureSection + CouplingSection(mode, informFile);
  std::string text = control.Text();
  const std::string period = "[model_time]\n0\n30\n1\n2001\n0\n10\n2\n2001\n";
  text.replace(text.find(period), period.size(), "[model_time]\n6\n31\n12\n2000\n20\n2\n2\n2001\n");
  return text;
}

std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string DateText(const Step& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d_%02d_%02d_%02d", s.year, s.month, s.day, s.hour);
  return text;
}

// The model's run in a directory of its own, served by the partner.
struct CoupledRun {
  test::TempDir dir;
  int partnerStatus = -1;

  explicit CoupledRun(const std::string& control) {
    test::WriteRunFiles(dir, test::RunControlFile{});
    dir.Write("run.ctl", control);
    dir.Write("values.asc", ReadFile(dir.File("dem.asc")));
    dir.Write("t.dat", StationFile());
  }
  void Run() {
    const std::string command = "cd '" + dir.Path().string() + "' && python3 '" + kPartner + "' --program '" +
                                TAVRIN_PROGRAM +
                                "' --control run.ctl --semaphore sem.txt --inform inform.txt --exchange ext_in.asc "
                                "--grids sum.asc mean.asc total.asc back.asc --stats stat.txt --log partner.log "
                                "--console console.txt --timeout 60";
    const int status = std::system(command.c_str());
    partnerStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Console() const { return ReadFile(dir.File("console.txt")); }
  std::string PartnerLog() const { return ReadFile(dir.File("partner.log")); }
  std::vector<std::string> Files(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The distinct values of the grid file (all its cells hold one value
  // inside the domain).
  std::string Value(const std::string& file) const {
    std::istringstream words(ReadFile(dir.File(file)));
    std::string word;
    for (int k = 0; k < 12; ++k) words >> word;
    double value = 0;
    std::vector<double> values;
    while (words >> value) {
      if (value != -9999.0 && std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
    std::string text;
    for (double v : values) text += (text.empty() ? "" : " ") + Number(v);
    return text;
  }
};

bool PythonAvailable() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

TEST(CoupledRun, WaitsAndHandsBackWhenTheModesDatePartChanges) {
  if (!PythonAvailable()) GTEST_SKIP() << "python3 is not installed: the test partner cannot run";
  const struct {
    char mode;
    std::vector<int> waits;      // the steps that begin with a wait
    std::vector<int> handBacks;  // the steps after which the output is handed back
    std::map<std::string, double> datedCopies;
  } cases[] = {
      {'I',
       {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 4, 5, 6},
       {{"Day_2000_12_31", 3},
        {"Month_2000_12", 3},
        {"Year_2000", 3},
        {"Day_2001_01_01", 6},
        {"Month_2001_01", 10},
        {"Day_2001_02_02", 21},
        {"Month_2001_02", 21},
        {"Year_2001", 21}}},
      {'H',
       {1, 2, 6},
       {1, 5, 6},
       {{"Day_2000_12_31", 15},
        {"Month_2000_12", 15},
        {"Year_2000", 15},
        {"Day_2001_02_02", 21},
        {"Month_2001_02", 21},
        {"Year_2001", 21}}},
      {'D',
       {1, 3, 4},
       {2, 3, 6},
       {{"Day_2000_12_31", 3},
        {"Month_2000_12", 3},
        {"Year_2000", 3},
        {"Day_2001_01_01", 6},
        {"Day_2001_01_02", 21},
        {"Month_2001_01", 21},
        {"Year_2001", 21}}},
      {'M',
       {1, 3, 5},
       {2, 4, 6},
       {{"Day_2000_12_31", 3},
        {"Month_2000_12", 3},
        {"Year_2000", 3},
        {"Day_2001_01_01", 10},
        {"Month_2001_01", 10},
        {"Day_2001_02_02", 21},
        {"Month_2001_02", 21},
        {"Year_2001", 21}}},
      {'Y',
       {1, 3},
       {2, 6},
       {{"Day_2000_12_31", 3},
        {"Month_2000_12", 3},
        {"Year_2000", 3},
        {"Day_2001_01_01", 21},
        {"Month_2001_01", 21},
        {"Year_2001", 21}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    CoupledRun run(ControlFile(c.mode, "inform.txt"));
    run.Run();
    ASSERT_EQ(run.partnerStatus, 0) << run.PartnerLog() << run.Console();

    // The statistic's name, as its writer entered it.
    std::istringstream statistic(ReadFile(run.dir.File("temperature.stat")));
    std::string name;
    std::getline(statistic, name);
    std::getline(statistic, name);
    // Longer than 100 characters: the hand-back cuts it.
    ASSERT_GT(name.size(), 100u) << name;
    const std::string nameLine = name.substr(0, 100) + "...; 3 Gebiete";

    // What the partner saw at each hand-back: the sums and means of the
    // steps since the previous one, the run's total, and the values it
    // delivered itself at the last wait.
    std::string expected;
    int first = 1;
    double total = 0;
    for (std::size_t r = 0; r < c.handBacks.size(); ++r) {
      const int last = c.handBacks[r];
      double sum = 0;
      for (int k = first; k <= last; ++k) sum += k;
      total += sum;
      const std::string s = Number(sum);
      expected += "round " + std::to_string(r + 1) + " inform ready\ngrid sum.asc " + s + "\ngrid mean.asc " +
                  Number(sum / (last - first + 1)) + "\ngrid total.asc " + Number(total) + "\ngrid back.asc " +
                  Number(100.0 + static_cast<double>(r)) + "\nstat stat.txt " + nameLine + "\n";
      for (const char* zone : {"1", "2", "3", "0"}) expected += std::string("stat stat.txt ") + zone + "\t" + s + "\n";
      first = last + 1;
    }
    EXPECT_EQ(run.PartnerLog(), expected + "exit 0\n") << run.Console();

    // Every wait read the partner's grid and kept it under the date of its step.
    std::vector<std::string> renamed;
    for (int k : c.waits) renamed.push_back("ext_in.asc_" + DateText(kSteps[k - 1]) + "_1");
    EXPECT_EQ(run.Files("ext_in.asc_"), renamed);
    for (std::size_t w = 0; w < renamed.size(); ++w) EXPECT_EQ(run.Value(renamed[w]), Number(100.0 + w));
    const std::string waitLine = "waiting for external synchronisation file sem.txt...found it! \n";
    std::size_t waitsLogged = 0;
    const std::string console = run.Console();
    for (std::size_t p = console.find(waitLine); p != std::string::npos; p = console.find(waitLine, p + 1))
      ++waitsLogged;
    EXPECT_EQ(waitsLogged, c.waits.size());

    // The dated copies of the run's total, named after the last wait's date.
    std::vector<std::string> copies;
    for (const auto& [period, value] : c.datedCopies) {
      const std::string file = "SumTotal_EndOf_" + period + "_total.asc";
      copies.push_back(file);
      EXPECT_EQ(run.Value(file), Number(value)) << file;
    }
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(run.Files("SumTotal_EndOf_"), copies);
    EXPECT_EQ(run.Files("Tavrin_ZOL_temporary_semaphore"), std::vector<std::string>{});
  }
}

TEST(CoupledRun, AnInformFileThatCannotBeWrittenEndsTheRunWithItsCode) {
  if (!PythonAvailable()) GTEST_SKIP() << "python3 is not installed: the test partner cannot run";
  CoupledRun run(ControlFile('I', "no_such_directory/inform.txt"));
  run.Run();
  ASSERT_EQ(run.partnerStatus, 0) << run.PartnerLog();
  EXPECT_EQ(run.PartnerLog(), "exit " + std::to_string(error_code::kInformFile % 256) + "\n");
  EXPECT_NE(run.Console().find("error creating temporary semaphore file "
                               "no_such_directory/Tavrin_ZOL_temporary_semaphore.file."),
            std::string::npos)
      << run.Console();
  EXPECT_NE(run.Console().find("Exception in Modellapplication::run() caught!"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
