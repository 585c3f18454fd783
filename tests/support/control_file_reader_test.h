#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/model_error.h"
#include "framework/model_object.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin::test {

// A model object that reads a control file written by the test, as the
// configuration object reads its own.
class TableReaderObject : public modelobject {
 public:
  TableReaderObject(DiagnosticLog& log, const std::string& controlFile)
      : modelobject(&log, controlFile, 0, false, false, "", "", nullptr, 0, nullptr) {
    EXPECT_TRUE(controlFile_.Open(controlFile));
  }
  ControlFile& File() { return controlFile_; }
};

// A logger whose console text the test reads, and the control file.
class TableReaderTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};

  TableReaderObject Open(const std::string& text) { return TableReaderObject(log_, dir_.Write("run.ctl_0.$$$", text)); }

  std::string Console() const { return console_.str(); }

  // A failing read of the section text: its code and, where given, the
  // whole console text of its messages (any message where none is given).
  template <class Read>
  void ExpectFailure(Read&& read, const std::string& section, int code, const std::string& message) {
    console_.str("");
    EXPECT_EQ(ErrorCodeOf([&] { read(section); }), code) << section;
    if (message.empty()) {
      EXPECT_NE(Console(), "") << section;
    } else {
      EXPECT_EQ(Console(), message) << section;
    }
  }
};

}  // namespace tavrin::test
