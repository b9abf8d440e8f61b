// A fresh Tk interpreter per test, under the virtual X server the GUI tests run in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "velmora/tk/tk_host.h"

namespace gui_testing {

class TkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool encodings_ready = (velmora::tk::TkHost::find_executable("/proc/self/exe"), true);
    (void)encodings_ready;
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY: the GUI tests run under xvfb-run";
    host = std::make_unique<velmora::tk::TkHost>();
    // Background errors (a failing binding or timer) fail the test.
    host->eval("proc ::velmora_bgerror {msg opts} {lappend ::test_bgerrors $msg}");
  }
  void TearDown() override {
    if (!host) return;
    EXPECT_EQ(host->get_var("test_bgerrors"), "") << "background errors";
    host.reset();
  }

  // Presses a Tk button the way a pointer does (a button fires only once entered).
  void click(const std::string& w) {
    host->call({"event", "generate", w, "<Enter>"});
    host->call({"event", "generate", w, "<ButtonPress-1>"});
    host->call({"event", "generate", w, "<ButtonRelease-1>"});
  }

  // Invokes the button `button` of a modal dialog as soon as the dialog shows
  // (polling every 50 ms, giving up after 10 s so a missing dialog cannot hang
  // the test). Tk's dialogs on X11 are Tcl code and run their own event loop.
  void answer_dialog(const std::string& button) {
    host->eval(
        "proc ::test_answer {btn tries} {\n"
        "  if {[winfo exists $btn]} {after 50 [list $btn invoke]; return}\n"
        "  if {$tries > 0} {after 50 [list ::test_answer $btn [expr {$tries - 1}]]}\n"
        "}");
    host->call({"::test_answer", button, "200"});
  }

  std::unique_ptr<velmora::tk::TkHost> host;
};

}  // namespace gui_testing
