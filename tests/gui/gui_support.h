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

  std::unique_ptr<velmora::tk::TkHost> host;
};

}  // namespace gui_testing
