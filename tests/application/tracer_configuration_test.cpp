/*
 * Checks how tracer_ini_class reads the [substance_transport] section into TracerInfo records.
 * Section and Replaced build the text from one complete tracer line, Read writes it to a temporary
 * file, and the constructor parses it and sets count_ and tracers_. These records belong to the
 * returned object, so a test has to keep that object while it looks at them through tracers_.
 * Failing input goes through CodeOf, which gives the error code, and the console text is compared
 * as well.
 */
#include "application/tracer_configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// A tracer line with every key; tests replace single parts of it.
const std::string kChloride =
    "Chloride non_radioactive evaporating min_conc = 0.1 max_conc = 5 mg/l soilini = 0.2 gwini = 0.3 "
    "statcode = 4 gridcode = 5 path = out/ statext = sta gridext = grd";

// The count is written as given and is not derived from the lines, so a test can let the two
// disagree.
std::string Section(int count, const std::string& lines) {
  return "[substance_transport]\n" + std::to_string(count) + " number of tracers in the model\n" + lines;
}

// kChloride with the first occurrence of a part replaced.
std::string Replaced(const std::string& part, const std::string& by, std::string line = kChloride) {
  // Only the first match is replaced, and the line is a copy, so kChloride stays as it is. For a
  // part that does not occur, EXPECT_NE reports the mistake and replace then throws
  // std::out_of_range, so a misspelt part cannot pass unnoticed.
  const std::size_t at = line.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  return line.replace(at, part.size(), by);
}

class SubstanceTransportReading : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::ostringstream console_;
  // Built from dir_ and console_, so it has to be declared after both: members are initialised in
  // the order of their declaration and destroyed in reverse.
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  // Starts at a value no successful read here leaves behind, so a count of 0 afterwards shows that
  // the constructor has set it.
  int count_ = -1;
  const TracerInfo* tracers_ = nullptr;

  std::unique_ptr<tracer_ini_class> Read(const std::string& text) {
    return ReadFile(dir_.Write("run.ctl_0.$$$", text));
  }
  std::unique_ptr<tracer_ini_class> ReadFile(const std::string& fileName) {
    return std::make_unique<tracer_ini_class>(&log_, fileName, 0, count_, tracers_, false, false, "", "", nullptr, 0,
                                              nullptr);
  }
  int CodeOf(const std::string& text) {
    // The object is dropped inside the lambda, so only the code and the console text can be
    // checked afterwards, not the records.
    return test::ErrorCodeOf([&] { Read(text); });
  }
};

TEST_F(SubstanceTransportReading, ReadsEverySettingOfEveryTracer) {
  // The second line gives the keys in another order and with other spacing: leading blanks,
  // "soilini=1e-3" without blanks, "max_conc =2e-6" with one, and a signed "+12". Sections before
  // and after it must not disturb the reading.
  const auto tracerIni = Read("[other]\n1 x\n" +
                              Section(2, kChloride + "\n" +
                                             "  Cs137 gridext = gri path = /data/run/tracers/ gwini = 0 soilini=1e-3 "
                                             "max_conc =2e-6 kg/kg min_conc 0 = 0 statcode = -1 gridcode = +12 "
                                             "half_time = 30.1 d radioactive non_evaporating statext = stat\n") +
                              "[next_section]\n");
  EXPECT_EQ(tracerIni->ModuleName(), "tracer_ini");
  ASSERT_EQ(count_, 2);
  ASSERT_NE(tracers_, nullptr);
  EXPECT_EQ(tracerIni->TracerCount(), 2);
  // One record more than the count, because tracer i stands at index i: two tracers fill the
  // records 1 and 2.
  ASSERT_EQ(tracerIni->Tracers().size(), 3u);
  // The pointer leads into the object's own vector, not to a copy, which is why tests hold the
  // result in tracerIni even where they do not use it again.
  EXPECT_EQ(tracers_, tracerIni->Tracers().data());
  EXPECT_EQ(tracers_[0].name, "");  // record 0 stays empty

  const TracerInfo& chloride = tracers_[1];
  EXPECT_EQ(chloride.name, "chl");
  EXPECT_EQ(chloride.radioactive, 0);
  // The value a tracer keeps when it is not radioactive, since no half_time is read for it.
  EXPECT_EQ(chloride.half_time, -9999.0);
  EXPECT_EQ(chloride.evaporating, 1);
  EXPECT_EQ(chloride.min_conc, 0.1);
  EXPECT_EQ(chloride.max_conc, 5.0);  // mg/l: checked, not converted
  EXPECT_EQ(chloride.soilini, 0.2);
  EXPECT_EQ(chloride.gwini, 0.3);
  EXPECT_EQ(chloride.statcode, 4);
  EXPECT_EQ(chloride.gridcode, 5);
  EXPECT_EQ(chloride.path, "out/");
  EXPECT_EQ(chloride.statext, "sta");
  EXPECT_EQ(chloride.gridext, "grd");

  const TracerInfo& cesium = tracers_[2];
  EXPECT_EQ(cesium.name, "cs1");
  EXPECT_EQ(cesium.radioactive, 1);
  EXPECT_EQ(cesium.half_time, 30.1);
  EXPECT_EQ(cesium.evaporating, 0);
  EXPECT_EQ(cesium.min_conc, 0.0);  // any text between the keyword and its '='
  EXPECT_EQ(cesium.max_conc, 2e-6);
  EXPECT_EQ(cesium.soilini, 1e-3);
  EXPECT_EQ(cesium.gwini, 0.0);
  EXPECT_EQ(cesium.statcode, -1);
  EXPECT_EQ(cesium.gridcode, 12);
  EXPECT_EQ(cesium.path, "/data/run/tracers/");
  EXPECT_EQ(cesium.statext, "stat");  // kept whole; file names use its first 3 characters
  EXPECT_EQ(cesium.gridext, "gri");
  EXPECT_EQ(console_.str(), "reading parameters for tracer 1 ...\ndone.\nreading parameters for tracer 2 ...\ndone.\n");
}

TEST_F(SubstanceTransportReading, ACountOfZeroOrBelowReadsNoTracerLine) {
  for (const int count : {0, -3}) {
    // The stream collects the output of all reads in a test, so it is emptied before each pass.
    console_.str("");
    // The line would fail as a tracer line, so a read without an error shows that it was never
    // parsed. A count of -3 is also reported as 0.
    const auto tracerIni = Read(Section(count, "not a tracer line at all\n"));
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(tracers_, nullptr);
    EXPECT_EQ(tracerIni->TracerCount(), 0);
    EXPECT_TRUE(tracerIni->Tracers().empty());
    EXPECT_EQ(console_.str(), "");
  }
}

TEST_F(SubstanceTransportReading, NamesAreThreeLowerCaseCharactersPaddedWithUnderscores) {
  // A short word is filled up, "N" to "n__", and a long one is cut, "NO3-N" to "no3". The tab
  // before "O18" is skipped and does not count as one of the three characters.
  const struct {
    std::string word;
    std::string name;
  } cases[] = {{"N", "n__"}, {"Pb", "pb_"}, {"NO3-N", "no3"}, {"X_y", "x_y"}, {"\tO18", "o18"}};
  for (const auto& c : cases) {
    const auto tracerIni = Read(Section(1, Replaced("Chloride", c.word) + "\n"));
    EXPECT_EQ(tracers_[1].name, c.name) << c.word;
  }
}

TEST_F(SubstanceTransportReading, NonRadioactiveWinsOverTheWordRadioactive) {
  // "radioactive" is also part of "non_radioactive" and stands once more in the appended remark.
  // The longer keyword must decide, otherwise the line would fail for want of a half_time.
  const auto tracerIni = Read(Section(1, kChloride + " (not radioactive)\n"));
  EXPECT_EQ(tracers_[1].radioactive, 0);
  EXPECT_EQ(tracers_[1].half_time, -9999.0);
}

TEST_F(SubstanceTransportReading, PathsAndLinesOfAnyLengthAreReadWhole) {
  const std::string path = std::string(2000, 'p') + "/";
  const std::string comment(1500, 'c');  // pushes the later keys beyond 1199 characters
  // The statext and gridext keys now follow the remark and the path, more than 3500 characters
  // into the line, so a buffer of fixed length would lose them.
  const auto tracerIni = Read(Section(1, Replaced("path = out/", comment + " path = " + path) + "\n"));
  ASSERT_EQ(count_, 1);
  EXPECT_EQ(tracers_[1].path, path);
  EXPECT_EQ(tracers_[1].gridext, "grd");
}

TEST_F(SubstanceTransportReading, TracersWithTheSameFirstThreeCharactersEndTheRun) {
  // "Nitrate" and "nitrogen" both shorten to "nit", whatever their case. The clash appears only
  // while tracer 2 is read, so the console shows "done." for the first tracer but not for the
  // second.
  const std::string second = Replaced("Chloride", "nitrogen");
  EXPECT_EQ(CodeOf(Section(2, Replaced("Chloride", "Nitrate") + "\n" + second + "\n")), 59);
  EXPECT_EQ(console_.str(),
            "reading parameters for tracer 1 ...\ndone.\nreading parameters for tracer 2 ...\n"
            "\n----------- ERROR in substance_transport ---------\n\nsubstance #2 and substance #1 have the same\n"
            "first 3 chars (lowercase) in its name (nit <-> nit)\n\n"
            "--------------------------------------------------\n\n");
}

TEST_F(SubstanceTransportReading, TheNameIsCheckedBeforeTheKeywords) {
  // The second line lacks the keywords too, which alone would give code 56. Getting 59 shows that
  // "chl" was compared with the first tracer before any keyword was looked for.
  EXPECT_EQ(CodeOf(Section(2, kChloride + "\nCHLOR and nothing else\n")), 59);
}

TEST_F(SubstanceTransportReading, SectionFileAndCountFailures) {
  // A count of 10 is refused before any tracer line is read, as the console holds no "reading
  // parameters" line. A missing section and an unreadable count share code 17 but differ in their
  // messages.
  const struct {
    std::string text;
    int code;
    std::string console;
  } cases[] = {
      {"[other]\n", 17, "error in control file, [substance_transport]; (EOF)not found!\n"},
      {"[substance_transport]\nmany tracers\n", 17,
       "--> In .\n  Next line in Tavrin control file: \nmany\n"
       "error in control file,  number of tracers in ; tracer_ininot found!\n"},
      {Section(10, kChloride + "\n"), 58,
       "not more than 9 tracer species are allowed at one time (they need a very lot of memory!)\n"},
  };
  for (const auto& c : cases) {
    console_.str("");
    EXPECT_EQ(CodeOf(c.text), c.code) << c.text;
    EXPECT_EQ(console_.str(), c.console) << c.text;
  }
  console_.str("");
  // This name is never written to the directory, so opening it fails, with a code of its own.
  const std::string missing = dir_.File("absent.ctl_0.$$$");
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadFile(missing); }), 28);
  EXPECT_EQ(console_.str(), "error opening " + missing + "\n");
}

TEST_F(SubstanceTransportReading, ATracerLineWithoutAKeyOrValueEndsTheRunWithCode56) {
  const std::string radioactive = Replaced("non_radioactive", "radioactive half_time = 12.3 d");
  // The number in brackets is the count from the section, 1 in these cases, not the number of the
  // tracer.
  const std::string hint = "\n(may be, the number of tracers (1) is wrong?";
  // Where a key stands matters in these cases. A half_time without '=' at the end of the line
  // finds no '=' at all, but in the middle it takes the one of min_conc and fails later, at the
  // missing "d". In the same way max_conc without a measure takes the next word, soilini, as its
  // measure. The blank before '=' is required for statcode and statext, though "soilini=1e-3" is
  // read above. 99999999999 is refused because it does not fit a 32-bit int.
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {Replaced("non_radioactive ", ""),
       "error reading parameters for tracer 1:\n need a key word \"radioactive\" or \"non_radioactive\"" + hint + "\n"},
      {Replaced("non_radioactive", "radioactive"),
       "error in tracer_info_table tracer 1: need a \"half_time = xxxx d\" sequence!"},
      {Replaced("non_radioactive ", "") + " radioactive half_time 12.3 d",
       "error reading half_time for tracer 1: no \"half_time =\" found!"},
      {Replaced("non_radioactive ", "") + " radioactive half_time = 12.3 days",
       "error reading half_time for tracer 1: no \"d\" for measure found!"},
      {Replaced("non_radioactive ", "") + " radioactive half_time = 12.3", "error reading half_time for tracer 1"},
      {Replaced("non_radioactive", "radioactive half_time = long d"), "error reading half_time for tracer 1"},
      {Replaced("non_radioactive", "radioactive half_time = nan d"), "error reading half_time for tracer 1"},
      {Replaced("non_radioactive", "radioactive half_time = 0 d"),
       "error in half_time for tracer 1: must be greater than 0!"},
      {Replaced("non_radioactive", "radioactive half_time = -2 d"),
       "error in half_time for tracer 1: must be greater than 0!"},
      {Replaced("evaporating ", ""),
       "error reading parameters for tracer 1:\n need a key word \"evaporating\" or \"non_evaporating\"" + hint},
      {Replaced("min_conc = 0.1 ", ""), "error reading parameters for tracer 1:\nneed a key word \"min_conc = xxxx\""},
      {Replaced("min_conc = 0.1 ", "") + " min_conc", "error reading min_conc for tracer 1: no \"min_conc =\" found!"},
      {Replaced("min_conc = 0.1", "min_conc = low"), "error reading min_conc for tracer 1"},
      {Replaced("max_conc = 5 mg/l ", ""),
       "error reading parameters for tracer 1:\nneed a key word \"max_conc = xxxx\""},
      {Replaced("max_conc = 5 mg/l", "max_conc = 5 mg/kg"),
       "error reading max_conc for tracer 1:\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are "
       "allowed!)\nread here: mg/kg"},
      {Replaced("max_conc = 5 mg/l", "max_conc = 5"),  // soilini follows as the measure
       "error reading max_conc for tracer 1:\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are "
       "allowed!)\nread here: soilini"},
      {Replaced("max_conc = 5 mg/l", "max_conc = much"), "error reading max_conc for tracer 1"},
      {Replaced("soilini = 0.2 ", ""), "error reading parameters for tracer 1:\nneed a key word \"soilini = xxxx\""},
      {Replaced("soilini = 0.2", "soilini = x"), "error reading soilini for tracer 1!"},
      {Replaced("non_radioactive", "radioactive half_time 12.3 d"),  // the next '=' is min_conc's
       "error reading half_time for tracer 1: no \"d\" for measure found!"},
      {Replaced("gwini = 0.3", "gwini = +"), "error reading gwini for tracer 1!"},
      {Replaced("gwini = 0.3 ", ""), "error reading parameters for tracer 1:\nneed a key word \"gwini = xxxx\""},
      {Replaced("statcode = 4", "statcode=4"),
       "error reading statcode for tracer 1:\nneed a key word \"statcode = xxxx\""},
      {Replaced("statcode = 4", "statcode = four"), "error reading statcode for tracer 1!"},
      {Replaced("statcode = 4", "statcode = 99999999999"), "error reading statcode for tracer 1!"},
      {Replaced("gridcode = 5 ", ""), "error reading gridcode for tracer 1:\nneed a key word \"gridcode = xxxx\""},
      {Replaced("path = out/ ", ""), "error reading path for tracer 1:\nneed a key word \"path = xxxx\""},
      {Replaced("statext = sta", "statext= sta"),
       "error reading statext for tracer 1:\nneed a key word \"statext = xxxx\""},
      {Replaced("gridext = grd", "gridext = "), "error reading gridext for tracer 1!"},
      // Concentrations below 0 would make the amounts of soil and groundwater negative.
      {Replaced("max_conc = 5", "max_conc = -5"), "error in max_conc for tracer 1: must not be negative (here -5)"},
      {Replaced("soilini = 0.2", "soilini = -0.2"), "error in soilini for tracer 1: must not be negative (here -0.2)"},
      {Replaced("gwini = 0.3", "gwini = -1e-9"), "error in gwini for tracer 1: must not be negative (here -1e-09)"},
  };
  for (const auto& c : cases) {
    console_.str("");
    EXPECT_EQ(CodeOf(Section(1, c.line + "\n")), 56) << c.line;
    // The whole console text is compared, so a second message or a "done." after the error would
    // fail the case.
    EXPECT_EQ(console_.str(), "reading parameters for tracer 1 ...\n" + c.message + "\n") << c.line;
  }
  // The accepted forms next to those failures.
  const std::string accepted[] = {radioactive,
                                  Replaced("non_radioactive", "radioactive half_time = 12.3d"),
                                  Replaced("max_conc = 5 mg/l", "max_conc = 5 g/l"),
                                  Replaced("max_conc = 5 mg/l", "max_conc = 5 Kg/Kg"),
                                  Replaced("max_conc = 5 mg/l ", "") + " max_conc = 5",
                                  Replaced("soilini = 0.2 gwini = 0.3", "soilini = 0 gwini = 0")};
  // A "d" directly after the number, upper case in "Kg/Kg" and concentrations of exactly 0 are
  // accepted. So is max_conc without a measure when it ends the line, as no word follows that
  // could be taken for one. With g/l the value also stays 5, unconverted.
  for (const auto& line : accepted) {
    const auto tracerIni = Read(Section(1, line + "\n"));
    EXPECT_EQ(tracers_[1].max_conc, 5.0) << line;
  }
}

TEST_F(SubstanceTransportReading, MoreTracersCountedThanWrittenTakesTheNextLinesAsTracers) {
  // A section heading does not stop the reading: with a count of 3 and one tracer line,
  // "[next_section]" is taken as the line of tracer 2 and fails at its first missing keyword.
  EXPECT_EQ(CodeOf(Section(3, kChloride + "\n") + "[next_section]\n1 some value\n"), 56);
  EXPECT_EQ(console_.str(),
            "reading parameters for tracer 1 ...\ndone.\nreading parameters for tracer 2 ...\n"
            "error reading parameters for tracer 2:\n need a key word \"radioactive\" or \"non_radioactive\"\n"
            "(may be, the number of tracers (3) is wrong?\n\n");
  console_.str("");
  EXPECT_EQ(CodeOf(Section(2, kChloride)), 56);  // the file ends after the first tracer line
}

TEST_F(SubstanceTransportReading, ReleaseMemoryDropsTheTracers) {
  const auto tracerIni = Read(Section(1, kChloride + "\n"));
  // Empties the vector tracers_ pointed into, so that pointer must not be followed after this
  // call. The module name is cleared too.
  tracerIni->ReleaseMemory();
  EXPECT_EQ(tracerIni->TracerCount(), 0);
  EXPECT_TRUE(tracerIni->Tracers().empty());
  EXPECT_EQ(tracerIni->ModuleName(), "");
}

}  // namespace
}  // namespace tavrin
