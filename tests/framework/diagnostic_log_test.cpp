/*
 * Composes log entries and compares what reaches the console with what reaches the XML file. Most
 * tests go through Log, which runs the given calls on a fresh log, closes it and returns both
 * outputs; Body then cuts away the frame, whose start and finish lines carry times. An entry is
 * built from pieces up to kEndEntry, and its opening prefix sets the level that decides whether
 * the file keeps it, while the console shows the text at every level. The last tests cover the
 * frame itself and the choice of the file when the wanted one cannot be opened.
 */
#include "framework/diagnostic_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "framework/model_error.h"
#include "framework/xml_text.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ReadFile;
using test::TempDir;

// The line elements between the start and the finish line of a document.
std::string Body(const std::string& xml) {
  const std::size_t start = xml.find("Tavrin start at ");
  const std::size_t bodyStart = xml.find('\n', start) + 1;
  // Searched from the end, so that an entry with the same words cannot cut the body short.
  const std::size_t finish = xml.rfind("\t<line level=\"3\" description= \"Tavrin finished at ");
  return xml.substr(bodyStart, finish - bodyStart);
}

// The body is the part of xml between the start and finish lines, kept apart because it can be
// compared exactly.
struct LoggedRun {
  std::string console;
  std::string body;
  std::string xml;
};

// The log lives in an inner scope and is gone before its file is read; the file's text is copied
// into a string before the folder object ends.
template <class Compose>
LoggedRun Log(int diagnosticsLevel, Compose compose) {
  TempDir dir;
  const std::string file = dir.File("diag.xml");
  std::ostringstream console;
  {
    DiagnosticLog log(file, diagnosticsLevel, console);
    compose(log);
    log.CloseDiagnostics();
  }
  const std::string xml = ReadFile(file);
  return {console.str(), Body(xml), xml};
}

// The ampersand has to be replaced before the other characters, or the "&lt;" made from "<" would
// itself become "&amp;lt;". Text that already looks escaped is escaped again. Runs of three or
// more dashes shrink to two, and each byte that belongs to no valid character becomes one U+FFFD,
// so a surrogate's three bytes give three of them.
TEST(XmlText, EscapesInTheDocumentedOrder) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a < b & c", "a &lt; b &amp; c"},
      {"it's & done", "it&apos;s &amp; done"},
      {"\"quoted\" > 1", "&quot;quoted&quot; &gt; 1"},
      {"two\nlines", "two;lines"},
      {"-----", "--"},
      {"a---b--c-d", "a--b--c-d"},
      {"&amp;", "&amp;amp;"},
      {"tab\tstays", "tab\tstays"},
      {"gr\xC3\xBC"
       "n",
       "gr\xC3\xBC"
       "n"},                                               // valid UTF-8 is kept
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},          // not UTF-8
      {"bell\x07", "bell\xEF\xBF\xBD"},                    // not an XML character
      {"cut \xC3", "cut \xEF\xBF\xBD"},                    // truncated sequence
      {"over \xC0\xAF", "over \xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeXmlText(c.text), c.expected) << c.text;
}

// An entry is kept when its level is not above the diagnostics level: at 2, FATAL (0), ERROR (1)
// and WARNING (2) stay. An entry without a prefix counts as debug, level 4, and a SKIP entry
// reaches only the console, whatever the level.
TEST(DiagnosticLog, LevelDecidesWhatReachesTheFile) {
  const struct {
    int diagnosticsLevel;
    bool fatal, error, warning, info, debug;
  } cases[] = {
      {0, true, false, false, false, false}, {1, true, true, false, false, false}, {2, true, true, true, false, false},
      {3, true, true, true, true, false},    {4, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    const LoggedRun run = Log(c.diagnosticsLevel, [](DiagnosticLog& log) {
      log << "FATAL: f" << kEndEntry;
      log << "ERROR: e" << kEndEntry;
      log << "WARNING: w" << kEndEntry;
      log << "INFO: i" << kEndEntry;
      log << "DEBUG: d" << kEndEntry;
      log << "no prefix" << kEndEntry;
      log << "SKIP: prompt" << kEndEntry;
    });
    EXPECT_EQ(run.console, "f\ne\nw\ni\nd\nno prefix\nprompt\n");
    std::string expected;
    if (c.fatal) expected += "\t<line level=\"0\" description= \"f\"/>\n";
    if (c.error) expected += "\t<line level=\"1\" description= \"e\"/>\n";
    if (c.warning) expected += "\t<line level=\"2\" description= \"w\"/>\n";
    if (c.info) expected += "\t<line level=\"3\" description= \"i\"/>\n";
    if (c.debug)
      expected += "\t<line level=\"4\" description= \"d\"/>\n\t<line level=\"4\" description= \"no prefix\"/>\n";
    EXPECT_EQ(run.body, expected) << "diagnostics level " << c.diagnosticsLevel;
  }
}

// A prefix in a string literal is a command and is removed from the text; the same characters in a
// std::string are printed as they are. So a file name cannot change an entry's level or end it
// early.
TEST(DiagnosticLog, NamesAreDataAndNeverControlTheEntry) {
  const LoggedRun run = Log(4, [](DiagnosticLog& log) {
    log << "FATAL: error opening " << std::string("FATAL: x[end-entry]<y>") << kEndEntry;
    log << std::string("WARNING: looks like a level") << kEndEntry;
  });
  EXPECT_EQ(run.console, "error opening FATAL: x[end-entry]<y>\nWARNING: looks like a level\n");
  EXPECT_EQ(run.body,
            "\t<line level=\"0\" description= \"error opening FATAL: x[end-entry]&lt;y&gt;\"/>\n"
            "\t<line level=\"4\" description= \"WARNING: looks like a level\"/>\n");
}

// A fatal head held in a named constant or built at run time still makes a
// level-0 entry, which the lowest diagnostics level keeps; inside an entry
// such a string stays data, and other prefixes in strings set no level.
TEST(DiagnosticLog, AFatalHeadOfAnyStringTypeOpensALevelZeroEntry) {
  constexpr std::string_view kHead = "FATAL: \n--error--\n";
  const LoggedRun run = Log(0, [&](DiagnosticLog& log) {
    log << kHead << "reading code[" << 3 << "]" << kEndEntry;
    log << std::string("FATAL: built ") << std::string("at run time") << kEndEntry;
    log << "INFO: not fatal " << std::string_view("FATAL: inside") << kEndEntry;
    log << std::string_view("WARNING: stays data") << kEndEntry;
  });
  // The console shows all four entries, but at level 0 the file keeps just the two that open with
  // the fatal head. The INFO entry is dropped although it contains "FATAL: ", and the one with
  // "WARNING: " as data counts as debug.
  EXPECT_EQ(run.console,
            "\n--error--\nreading code[3]\nbuilt at run time\nnot fatal FATAL: inside\nWARNING: stays data\n");
  EXPECT_EQ(run.body,
            "\t<line level=\"0\" description= \";--error--;reading code[3]\"/>\n"
            "\t<line level=\"0\" description= \"built at run time\"/>\n");
}

TEST(DiagnosticLog, ComposesPiecesNumbersAndWidths) {
  const LoggedRun run = Log(4, [](DiagnosticLog& log) {
    // Reals appear with six significant digits, the default of C++ streams, so 1234567.0 becomes
    // 1.23457e+06; the width of 5 pads the 7 with four blanks.
    log << "INFO: cells " << 12 << " mean " << 0.125 << " big " << 1234567.0 << " wide" << std::setw(5) << 7
        << kEndEntry;
    log << 42 << " starts a debug entry" << kEndEntry;
    // A second prefixed literal closes the open entry in the file and starts another, while the
    // console runs on without a line break: "ab".
    log << "INFO: a"
        << "WARNING: b" << kEndEntry;
    log << "two\nlines" << kEndEntry;
    // Ending an entry that has no pieces still writes one, empty and at debug level.
    log << kEndEntry;
  });
  EXPECT_EQ(run.console, "cells 12 mean 0.125 big 1.23457e+06 wide    7\n42 starts a debug entry\nab\ntwo\nlines\n\n");
  EXPECT_EQ(run.body,
            "\t<line level=\"3\" description= \"cells 12 mean 0.125 big 1.23457e+06 wide    7\"/>\n"
            "\t<line level=\"4\" description= \"42 starts a debug entry\"/>\n"
            "\t<line level=\"3\" description= \"a\"/>\n"
            "\t<line level=\"2\" description= \"b\"/>\n"
            "\t<line level=\"4\" description= \"two;lines\"/>\n"
            "\t<line level=\"4\" description= \"\"/>\n");
}

TEST(DiagnosticLog, PromptInsideAnEntryClosesItAndIsNotWritten) {
  const LoggedRun run = Log(4, [](DiagnosticLog& log) {
    log << "INFO: composing "
        << "SKIP: choose: " << kEndEntry;
    // Closing the log completes an entry that was never ended, so its text is not lost; the
    // console gets no line end for it.
    log << "INFO: left open";
  });
  EXPECT_EQ(run.console, "composing choose: \nleft open");
  EXPECT_EQ(run.body,
            "\t<line level=\"3\" description= \"composing \"/>\n"
            "\t<line level=\"3\" description= \"left open\"/>\n");
  EXPECT_TRUE(run.xml.ends_with("\"/>\n</Diag>\n"));
}

TEST(DiagnosticLog, WritesTheDocumentFrame) {
  const LoggedRun run = Log(2, [](DiagnosticLog& log) { log << "INFO: hidden" << kEndEntry; });
  EXPECT_TRUE(run.xml.starts_with("<?xml version='1.0' encoding='UTF-8'?>\n<Diag version=\"1.2\" "));
  EXPECT_NE(run.xml.find(" \nxmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" \nxsi:schemaLocation="),
            std::string::npos);
  // The start line has level 3 and yet stands in a file kept at level 2: the frame is written
  // regardless of the level, which Body relies on.
  EXPECT_NE(run.xml.find("\t<line level=\"3\" description= \"Tavrin start at "), std::string::npos);
  EXPECT_TRUE(run.xml.ends_with("\"/>\n</Diag>\n"));
  EXPECT_EQ(run.body, "");
}

TEST(DiagnosticLog, UnwritableNameFallsBackToTheDefaultFile) {
  TempDir dir;
  // The default file is created in the working directory, so the test moves into its own folder
  // first.
  test::ScopedWorkingDirectory here(dir.Path());
  std::ostringstream console;
  {
    DiagnosticLog log(dir.File("missing/dir/diag.xml"), 4, console);
    EXPECT_EQ(log.FileName(), "Tavrin_Diag.xml");
  }
  EXPECT_NE(console.str().find("\n ----- Warning -----\n error opening diagnostics output file " +
                               dir.File("missing/dir/diag.xml") + "\n\nusing default name Tavrin_Diag.xml"),
            std::string::npos);
  // CloseDiagnostics is not called here; the end of the log's scope alone completes the document.
  EXPECT_TRUE(ReadFile(dir.File("Tavrin_Diag.xml")).ends_with("</Diag>\n"));
}

TEST(DiagnosticLog, NoUsableFileRaises320) {
  TempDir dir;
  test::ScopedWorkingDirectory here(dir.Path());
  // A directory of that name makes opening the default file fail too, and with no further name to
  // try the constructor raises 320.
  std::filesystem::create_directory(dir.File("Tavrin_Diag.xml"));  // the default name cannot be a file
  std::ostringstream console;
  EXPECT_EQ(test::ErrorCodeOf([&] { DiagnosticLog log("", 4, console); }), 320);
  EXPECT_NE(console.str().find("Error opening diagnostics output file Tavrin_Diag.xml\n"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
