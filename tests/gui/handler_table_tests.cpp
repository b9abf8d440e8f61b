// The handler table on a real interpreter: names checked both ways, a handler
// stopping the rest of its event, and a handler's failure stopped at the
// boundary while the event loop goes on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gui_support.h"
#include "velmora/model/ui_names.h"
#include "velmora/tk/handler_table.h"

namespace {

namespace ui = velmora::ui;
using velmora::tk::Flow;
using velmora::tk::HandlerTable;

// Puts a handler table on the test's interpreter with a reporter that collects "name: reason"
// lines in `reports`. Setting report_fails makes the reporter itself throw, for the case where a
// failure has nowhere to go.
class HandlerTableTest : public gui_testing::TkTest {
 protected:
  void SetUp() override {
    TkTest::SetUp();
    // The base SetUp may have skipped without making a host, and the table needs one.
    if (!host) return;
    table = std::make_unique<HandlerTable>(*host, [this](const std::string& name, const std::string& reason) {
      if (report_fails) throw std::runtime_error("the log is gone");
      reports.push_back(name + ": " + reason);
    });
    host->call({"frame", ".f", "-width", "40", "-height", "40"});
    host->call({"pack", ".f"});
    host->update();
  }
  // The table holds commands in the host's interpreter, so it goes first, while that interpreter
  // still exists.
  void TearDown() override {
    table.reset();
    TkTest::TearDown();
  }
  void press() { host->call({"event", "generate", ".f", "<ButtonPress-1>", "-x", "5", "-y", "6"}); }

  std::unique_ptr<HandlerTable> table;
  std::vector<std::string> reports;
  bool report_fails = false;
};

// Tk runs a widget's bindings in the order widget, class, toplevel, all. The three scripts append
// to one variable, so its text shows how far the event got: Flow::stop must leave only the
// widget's part.
TEST_F(HandlerTableTest, StopKeepsTheEventFromTheToplevelAndAllTags) {
  Flow flow = Flow::go_on;
  table->add(ui::on_press, [&](const HandlerTable::Args& a) {
    host->call({"append", "::seen", "widget " + a.at(0) + "," + a.at(1) + " "});
    return flow;
  });
  // Tk replaces %x and %y when the event fires, and they reach the handler as its arguments;
  // press() uses 5 and 6, hence "widget 5,6".
  host->call({"bind", ".f", "<ButtonPress-1>", HandlerTable::command(ui::on_press) + " %x %y"});
  host->call({"bind", ".", "<ButtonPress-1>", "append ::seen {toplevel }"});
  host->call({"bind", "all", "<ButtonPress-1>", "append ::seen all"});
  const std::pair<Flow, const char*> cases[] = {{Flow::go_on, "widget 5,6 toplevel all"},
                                                {Flow::stop, "widget 5,6 "}};
  for (const auto& [f, seen] : cases) {
    // The handler holds `flow` by reference, so one registration serves both cases.
    flow = f;
    host->set_var("seen", "");
    press();
    EXPECT_EQ(host->get_var("seen"), seen);
  }
}

TEST_F(HandlerTableTest, AFailingHandlerIsReportedAndTheNextEventIsHandled) {
  int presses = 0;
  bool fail_std = true;
  table->add(ui::on_press, [&](const HandlerTable::Args&) -> Flow {
    ++presses;
    if (presses == 1) {
      if (fail_std) throw std::runtime_error("描画できません: 12");
      // An int is not a std::exception and has no message, so the report must fall back to the
      // generic text.
      throw 42;
    }
    return Flow::go_on;
  });
  host->call({"bind", ".f", "<ButtonPress-1>", HandlerTable::command(ui::on_press)});
  for (bool std_failure : {true, false}) {
    presses = 0;
    fail_std = std_failure;
    reports.clear();
    press();  // would throw here if the failure went past the boundary
    EXPECT_EQ(reports, std::vector<std::string>{std_failure ? "on_press: 描画できません: 12"
                                                            : "on_press: 不明なエラー"});
    press();
    EXPECT_EQ(presses, 2);
  }
  // From the event loop itself (a timer script): no background error, nothing
  // left for the loop to rethrow.
  presses = 0;
  reports.clear();
  // presses is back at 0, so the handler throws again, this time with no caller of press() above
  // it. The second timer marks the loop as still running after the failure.
  host->eval("after 0 " + HandlerTable::command(ui::on_press) + "; after 20 {set ::done 1}");
  EXPECT_TRUE(host->pump_until([&] { return host->get_var("done") == "1"; }, 2000));
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(host->main_window_alive());
}

// The handler throws a logic_error and the reporter a runtime_error. Expecting the latter shows
// that it is the reporter's failure that comes through.
TEST_F(HandlerTableTest, AFailureThatCannotBeReportedReachesTheLoop) {
  table->add(ui::on_press, [](const HandlerTable::Args&) { throw std::logic_error("broken"); });
  host->call({"bind", ".f", "<ButtonPress-1>", HandlerTable::command(ui::on_press)});
  report_fails = true;
  EXPECT_THROW(press(), std::runtime_error);
  // Tcl reports background errors later, from the event loop. They have to be collected before the
  // variable is cleared, or TearDown would find them and fail the test.
  host->update();
  host->set_var("test_bgerrors", "");  // the binding's error also went to bgerror
}

TEST_F(HandlerTableTest, TakesOnlyTheWindowsHandlerNamesOnce) {
  auto nothing = [](const HandlerTable::Args&) {};
  for (const char* name : {"on_pick_foldr", "orinaka", ""}) EXPECT_THROW(table->add(name, nothing), std::logic_error);
  table->add(ui::on_save, nothing);
  EXPECT_THROW(table->add(ui::on_save, nothing), std::logic_error);
  // `go` is a name the table accepts, but nothing has been added under it yet, so there is nothing
  // to replace.
  EXPECT_THROW(table->replace(ui::go, [](const HandlerTable::Args&) { return Flow::go_on; }), std::logic_error);
  // Only the one successful add may leave a Tcl command behind; the rejected ones must not.
  EXPECT_EQ(host->call({"info", "commands", "::orinaka::*"}), "::orinaka::on_save");
}

TEST_F(HandlerTableTest, CompletenessNamesTheFirstBuiltHandlerMissing) {
  auto nothing = [](const HandlerTable::Args&) {};
  // Handlers are added one at a time in the order of ui::HANDLERS, with the check run before each
  // add. At every step the first missing name is therefore the one about to be added, and the
  // error must mention it.
  for (std::string_view name : ui::HANDLERS) {
    try {
      table->check_complete();
      ADD_FAILURE() << "complete without " << name;
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(name)), std::string::npos) << e.what();
    }
    table->add(name, nothing);
  }
  EXPECT_NO_THROW(table->check_complete());
}

TEST_F(HandlerTableTest, CommandsGoWithTheTable) {
  bool ran = false;
  table->add(ui::go, [&](const HandlerTable::Args&) { ran = true; });
  host->eval(HandlerTable::command(ui::go) + " 1");
  EXPECT_TRUE(ran);
  table.reset();
  // An empty list means the command is gone, so no script can call into the destroyed table.
  EXPECT_EQ(host->call({"info", "commands", HandlerTable::command(ui::go)}), "");
}

}  // namespace
