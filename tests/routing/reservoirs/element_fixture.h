#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/tracer_info.h"
#include "routing/reservoirs/abstraction.h"
#include "routing/reservoirs/reservoir.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

// Reservoirs and abstractions built as a channel builds them: from the
// block of a description and rule sections of a control file of the
// test's own, writing into the test's folder.

namespace tavrin::test {

class ElementFixture : public ::testing::Test {
 protected:
  void SetTracers(int n) {
    tracers_.assign(static_cast<std::size_t>(n) + 1, TracerInfo{});
    for (int t = 1; t <= n; ++t) tracers_[static_cast<std::size_t>(t)].name = "c" + std::to_string(t) + "_";
  }
  void WriteRules(const std::string& text) {
    dir_.Write("control.txt", "[model]\n1\n" + text);
    control_.Close();
    ASSERT_TRUE(control_.Open(dir_.File("control.txt")));
  }

  // What a channel of the step dt [min] hands to its elements.
  routing::ElementSettings Common(double dt) {
    return {&log_, tracers_, static_cast<int>(tracers_.size()) - 1, dt, outputDirectory_};
  }

  // A reservoir from its block "SP N ..." (the text after the number is its block).
  SP_class Reservoir(const std::string& block, double dt = 60.0, bool rules = true) {
    SP_class r;
    r.InitReservoir(routing::ReservoirSettings{Common(dt), 1, 0});
    routing::DescriptionStream stream(block);
    stream.SkipPast("SP");
    const int number = stream.Integer().value_or(0);
    r.ParseReservoirParams(stream, number);
    r.OpenReservoirOutput();
    if (rules) r.ReadAbstractionRules(control_);
    return r;
  }

  // An abstraction from its block "AL N ...", over a subbasin of the area.
  AL_class Abstraction(const std::string& block, double area = 10.0, double dt = 60.0, bool rules = true,
                       int year = 2019, int month = 1, int day = 1, int hour = 24) {
    AL_class a;
    a.InitAbstraction(routing::AbstractionSettings{Common(dt), area, 1.0});
    routing::DescriptionStream stream(block);
    stream.SkipPast("AL");
    const int number = stream.Integer().value_or(0);
    a.ParseAbstractionParams(stream, number, year, month, day, hour);
    if (rules) a.ReadAbstractionRules(control_);
    return a;
  }

  std::string Log() const { return console_.str(); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  ControlFile control_;
  std::vector<TracerInfo> tracers_{1};
  std::string outputDirectory_ = dir_.File("");
};

}  // namespace tavrin::test
