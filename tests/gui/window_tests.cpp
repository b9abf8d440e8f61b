// The main window's layout and the View calls that change it, without the model.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_support.h"
#include "velmora/fake_ports.h"
#include "velmora/model/ui_names.h"
#include "velmora/tk/handler_table.h"
#include "velmora/tk/main_window.h"
#include "velmora/tk/screen_grab.h"
#include "velmora/tk/tk_view.h"

namespace {

namespace ui = velmora::ui;
using velmora::tk::HandlerTable;
using velmora::tk::MainWindow;
using velmora::tk::TkView;

// Each test drives a real Tk window whose handlers only note that they were called. A test clicks
// a widget or makes a View call, then reads the result back from Tk or from `calls`, so the
// model's own reactions play no part.
class WindowTest : public gui_testing::TkTest {
 protected:
  void SetUp() override {
    TkTest::SetUp();
    // Without a host nothing is built, and TearDown still works because resetting an empty pointer
    // does nothing.
    if (!host) return;
    view = std::make_unique<TkView>(*host);
    // Every built handler records its calls; the mode help is the window's own.
    handlers = std::make_unique<HandlerTable>(*host, [this](const std::string& name, const std::string& reason) {
      // Handler failures are gathered here and compared with an empty list in TearDown, so one
      // fails the test even when the test itself never looks.
      failures.push_back(name + ": " + reason);
    });
    for (std::string_view name : ui::HANDLERS) {
      if (name == ui::_show_mode_help) continue;
      // The lambda copies the string_view, not the characters, so it depends on the names in
      // ui::HANDLERS outliving the table.
      handlers->add(name, [this, name](const HandlerTable::Args& args) {
        // The arguments follow the name with single spaces, so handler go with the argument -1 is
        // recorded as "go -1".
        std::string call(name);
        for (const auto& a : args) call += " " + a;
        calls.push_back(call);
      });
    }
    // `window` is still null at this point. The lambda captures `this` and reads the pointer when
    // the handler runs, by which time the next statement has filled it.
    handlers->add(ui::_show_mode_help, [this](const HandlerTable::Args&) { window->_show_mode_help(); });
    // The map gives the Tk variables their starting texts, and the layout test reads two of them
    // back: "2.6" in the spin box and the loading text of the font variable.
    window = std::make_unique<MainWindow>(*host, *view, *handlers,
                                          std::map<std::string, std::string>{{ui::var_only_flagged, "1"},
                                                                             {ui::var_shape, "oval"},
                                                                             {ui::var_adj, "2.6"},
                                                                             {ui::var_font, "（読み込み中…）"}});
    window->setup_ui();
    // Tk works out geometry when it is idle. Without this update the winfo sizes read by the tests
    // would not yet be those of the laid-out window.
    host->update();
  }
  void TearDown() override {
    EXPECT_EQ(failures, std::vector<std::string>{});
    // The window goes first because it was built from the view and the handler table; the view and
    // the table were built from the host, so the base class ends last.
    window.reset();
    handlers.reset();
    view.reset();
    TkTest::TearDown();
  }
  std::string text_of(const std::string& path) { return host->call({path, "cget", "-text"}); }
  // Tk lists packed children in packing order, so this gives the titles of the visible panels from
  // top to bottom and leaves out a hidden one.
  std::vector<std::string> panel_titles() {
    std::vector<std::string> titles;
    for (const auto& w : host->split_list(host->call({"pack", "slaves", view->path(ui::side_panels)})))
      titles.push_back(text_of(w));
    return titles;
  }

  std::unique_ptr<TkView> view;
  std::unique_ptr<HandlerTable> handlers;
  std::unique_ptr<MainWindow> window;
  std::vector<std::string> calls, failures;
};

TEST_F(WindowTest, HasEveryAreaWithItsFixedSizes) {
  EXPECT_EQ(host->call({"wm", "title", "."}), "🖊 Orinaka — 誤字を直す／フキダシを置く");
  EXPECT_EQ(panel_titles(), (std::vector<std::string>{"1. ページ", "2. このページのセリフ", "3. やること",
                                                      "4. フキダシの形", "4. 塗る色（消すときの色）", "5. 文字",
                                                      "6. 組版"}));
  // Each name the window registers stands for a widget of its own.
  std::set<std::string> paths;
  for (std::string_view name : ui::WIDGETS) {
    const std::string& path = view->path(std::string(name));
    EXPECT_EQ(host->call({"winfo", "exists", path}), "1") << name;
    // insert reports false for a path already in the set, which catches two names that lead to the
    // same widget.
    EXPECT_TRUE(paths.insert(path).second) << name << " shares " << path;
  }
  // The width is measured on the canvas's parent, the frame that holds the column, and not on the
  // canvas itself.
  EXPECT_EQ(host->call({"winfo", "width", host->call({"winfo", "parent", view->path(ui::side_canvas)})}), "376");
  EXPECT_EQ(host->call({"winfo", "width", ".o.body.pages"}), "108");
  EXPECT_EQ(host->call({"winfo", "width", view->path(ui::btn_prev)}),
            host->call({"winfo", "width", view->path(ui::btn_next)}));  // the two share the row equally
  EXPECT_EQ(text_of(view->path(ui::lbl_page)), "（フォルダ未選択）");
  EXPECT_EQ(text_of(view->path(ui::btn_save)), "💾 保存");
  EXPECT_EQ(host->get_var(ui::var_font), "（読み込み中…）");
  // The spin box shows the model's text, not its own formatting of it.
  EXPECT_EQ(host->call({view->path(ui::sp_adj), "get"}), "2.6");
}

TEST_F(WindowTest, SideColumnScrollsWithTheX11WheelWhileThePointerIsInIt) {
  const std::string& cv = view->path(ui::side_canvas);
  // One scroll unit becomes 10 pixels, so a single wheel step shows up as a change of exactly 10.0
  // in top().
  host->call({cv, "configure", "-yscrollincrement", "10"});
  const std::string side = host->call({"winfo", "parent", cv});
  const std::string inside = view->path(ui::lbl_page);
  // canvasy turns the window's row 0 into a canvas coordinate, which is how far the column is
  // scrolled down.
  auto top = [&] { return host->call({cv, "canvasy", "0"}); };
  // If the panels fitted, the wheel could not move them and the later checks would say nothing, so
  // the test stops here.
  ASSERT_GT(std::stoi(host->call({"winfo", "reqheight", view->path(ui::side_panels)})),
            std::stoi(host->call({"winfo", "height", cv})))
      << "the panels fit: nothing to scroll";
  // X11 reports the wheel as button 5 for down and button 4 for up. The event goes to a label
  // inside the column, as it would under a real pointer, and not to the canvas that scrolls.
  host->call({"event", "generate", inside, "<Button-5>"});
  EXPECT_EQ(top(), "0.0");  // the pointer has not entered the column
  host->call({"event", "generate", side, "<Enter>"});
  host->call({"event", "generate", inside, "<Button-5>"});
  EXPECT_EQ(top(), "10.0");
  host->call({"event", "generate", inside, "<Button-4>"});
  EXPECT_EQ(top(), "0.0");
  // NotifyAncestor says that the pointer left for something outside the column. Moving onto a
  // child of the column also produces a Leave, but with the detail NotifyInferior.
  host->call({"event", "generate", side, "<Leave>", "-detail", "NotifyAncestor"});
  host->call({"event", "generate", inside, "<Button-5>"});
  EXPECT_EQ(top(), "0.0");
}

TEST_F(WindowTest, ControlsCallTheirHandlers) {
  click(view->path(ui::btn_next));
  click(view->path(ui::btn_prev));
  click(view->path(ui::btn_zoom_150));
  // Tk sends this event when the user changes the selection, not when a script does, so the test
  // raises it itself.
  host->call({"event", "generate", view->path(ui::lst_pages), "<<ListboxSelect>>"});
  EXPECT_EQ(calls, (std::vector<std::string>{"go 1", "go -1", "set_zoom 1.5", "on_pick_page"}));
  calls.clear();
  click(view->path(ui::btn_apply));
  EXPECT_EQ(calls, std::vector<std::string>{"on_apply"});
  calls.clear();
  click(view->path(ui::btn_undo));
  host->call({"event", "generate", view->path(ui::btn_color), "<Button-1>"});
  host->update();  // no background error (checked when the test ends)
  EXPECT_EQ(calls, (std::vector<std::string>{"on_undo", "on_pick_color"}));

  // The mode panel's "❓" reaches the window's own help through the table.
  host->eval("foreach w [winfo children " + view->path(ui::f_mode) +
             "] {if {[winfo class $w] eq {Button}} {$w invoke}}");
  // This handler is the one that SetUp forwards to the window instead of recording, so the proof
  // is the help window itself and not an entry in `calls`.
  EXPECT_EQ(host->call({"winfo", "exists", ".mode_help"}), "1");
}

TEST_F(WindowTest, HandlerNamesOutsideTheTableFail) {
  // The result is a Tcl command as text: the handler's name inside the ::orinaka namespace, then
  // its arguments.
  EXPECT_EQ(window->handler(ui::go, {"-1"}), "::orinaka::go -1");
  TkView bare_view(*host);
  // Nothing is registered in this table, so even the correct names on_save and on_undo have to
  // fail, just like the misspelt third one.
  HandlerTable empty(*host, [](const std::string&, const std::string&) {});
  MainWindow bare(*host, bare_view, empty);
  for (const char* name : {ui::on_save, ui::on_undo, "on_pick_foldr"}) {
    try {
      bare.handler(name);
      ADD_FAILURE() << name << " gave a command";
    } catch (const std::logic_error& e) {
      // The message has to contain the name, so that a typing error can be found from the text
      // alone.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST_F(WindowTest, NamesCheckFindsAMissingOrAnExtraName) {
  EXPECT_NO_THROW(velmora::tk::check_window_names(*view));  // the window just built
  // There are three outcomes: no exception, an exception that does not mention the name, and the
  // expected one. The first two fail with a text that tells them apart.
  auto fails_naming = [](const TkView& v, const std::string& name) -> testing::AssertionResult {
    try {
      velmora::tk::check_window_names(v);
      return testing::AssertionFailure() << "no failure";
    } catch (const std::logic_error& e) {
      if (std::string(e.what()).find(name) == std::string::npos) return testing::AssertionFailure() << e.what();
      return testing::AssertionSuccess();
    }
  };
  // The path is valid and already in use; only the name is unknown, so the check has to object to
  // the name itself.
  view->name("lbl_pgae", view->path(ui::lbl_page));
  EXPECT_TRUE(fails_naming(*view, "lbl_pgae"));

  // This view has every widget name except one, all leading to the root window, so the missing
  // name is the first thing to be reported.
  TkView partial(*host);
  for (std::string_view w : ui::WIDGETS)
    if (w != ui::lbl_tinfo) partial.name(std::string(w), ".");
  EXPECT_TRUE(fails_naming(partial, ui::lbl_tinfo));
  // With the widget names complete the check goes on to the panels. f_shape was registered through
  // name() alone, and that does not make it a panel that can be shown and hidden.
  partial.name(ui::lbl_tinfo, ".");
  EXPECT_TRUE(fails_naming(partial, ui::f_shape));  // a widget, but not one that comes and goes
}

// A name the window lacks fails the same way in the window and in the fake
// the model's tests use.
TEST_F(WindowTest, UnknownNamesFailAsInTheModelTestsFake) {
  velmora_test::FakeView fake;
  // The first three names are misspelt. The last two exist but are of the wrong kind for the call,
  // which has to fail in the same way.
  const std::pair<const char*, std::function<void(velmora::View&)>> cases[] = {
      {"a widget", [](velmora::View& v) { v.set_text("lbl_pgae", "x"); }},
      {"a list", [](velmora::View& v) { v.selected_list_row("lst_page"); }},
      {"a variable", [](velmora::View& v) { v.set_var("var_mod", "fix"); }},
      {"a widget as a variable", [](velmora::View& v) { v.set_var(ui::lbl_page, "x"); }},
      {"a widget as a panel", [](velmora::View& v) { v.show_panel(ui::f_page, false); }},
  };
  // A call that does not throw gives a text without " in the window", so the first check below
  // reports it. Exceptions of other types pass through and fail the test.
  auto failure = [](velmora::View& v, const std::function<void(velmora::View&)>& call) -> std::string {
    try {
      call(v);
    } catch (const std::out_of_range& e) {
      return e.what();
    }
    return "(no std::out_of_range)";
  };
  for (const auto& [what, call] : cases) {
    std::string in_window = failure(*view, call);
    EXPECT_NE(in_window.find(" in the window"), std::string::npos) << what << ": " << in_window;
    // The whole message is compared, so the fake cannot accept or describe a wrong name
    // differently from the real window.
    EXPECT_EQ(failure(fake, call), in_window) << what;
  }
}

TEST_F(WindowTest, PanelsComeBackInTheirBuiltPlace) {
  for (const char* p : {ui::f_shape, ui::f_erase, ui::f_text}) view->show_panel(p, false);
  // The panels return in the reverse of their built order. Packing each one at the end would put
  // "5. 文字" above "4. 塗る色", which the expected list rules out.
  view->show_panel(ui::f_text, true);
  view->show_panel(ui::f_erase, true);
  EXPECT_EQ(panel_titles(), (std::vector<std::string>{"1. ページ", "2. このページのセリフ", "3. やること",
                                                      "4. 塗る色（消すときの色）", "5. 文字", "6. 組版"}));
  view->show_panel(ui::f_shape, true);
  view->show_panel(ui::f_shape, true);  // showing a shown panel changes nothing
  // Three panels that this test never hides come first, so the shape panel belongs at index 3.
  EXPECT_EQ(panel_titles()[3], "4. フキダシの形");
  EXPECT_EQ(panel_titles().size(), 7u);
}

TEST_F(WindowTest, SpinRangeChangesKeepTheTypedText) {
  // 0.28 lies inside the new range of 0.0 to 0.5, while the starting 2.6 would not. Both decimals
  // have to survive the change of limits.
  host->set_var(ui::var_adj, "0.28");
  view->set_spin_range(ui::sp_adj, 0.0, 0.5, 0.01);
  EXPECT_EQ(host->get_var(ui::var_adj), "0.28");
  EXPECT_EQ(host->call({view->path(ui::sp_adj), "cget", "-to"}), "0.5");
}

TEST_F(WindowTest, FontComboTakesRowsAndSelection) {
  // Spaces and braces have a meaning in Tcl lists, so the second name comes back whole only if the
  // rows are quoted properly.
  view->set_list_rows(ui::cmb_font, {"IPAexGothic", "Noto Sans CJK JP {Regular}"});
  view->select_list_row(ui::cmb_font, 1);
  EXPECT_EQ(host->get_var(ui::var_font), "Noto Sans CJK JP {Regular}");
  EXPECT_EQ(view->selected_list_row(ui::cmb_font), 1);
}

TEST_F(WindowTest, ReadOnlyTextBoxesAreWrittenAndStayLocked) {
  // A disabled Tk text widget ignores inserts from scripts as well, so the view has to unlock the
  // box, write, and lock it again.
  view->set_text_content(ui::txt_issues, "コマ2: 誤字\nコマ3: 脱字");
  EXPECT_EQ(view->text_content(ui::txt_issues), "コマ2: 誤字\nコマ3: 脱字");
  EXPECT_EQ(host->call({view->path(ui::txt_issues), "cget", "-state"}), "disabled");
  view->append_log("📂 /tmp/旧版");
  view->append_log("   2 行目");
  // Each log entry ends with its own line break, unlike the content set above, which is read back
  // without one.
  EXPECT_EQ(view->text_content(ui::log_area), "📂 /tmp/旧版\n   2 行目\n");
}

TEST_F(WindowTest, WindowPictureShowsTheWholeWindow) {
  raster::RgbImage shot = velmora::tk::grab_window(*host);
  EXPECT_EQ(shot.width(), std::stoi(host->call({"winfo", "width", "."})));
  EXPECT_EQ(shot.height(), std::stoi(host->call({"winfo", "height", "."})));
  // The page canvas's dark background is there, left of the side column.
  int cx = std::stoi(host->call({"winfo", "rootx", view->path(ui::canvas)})) -
           std::stoi(host->call({"winfo", "rootx", "."})) + 20;
  // Subtracting the window's screen position turns screen coordinates into picture coordinates;
  // the extra 20 pixels step inside the canvas, away from its edge.
  int cy = std::stoi(host->call({"winfo", "rooty", view->path(ui::canvas)})) -
           std::stoi(host->call({"winfo", "rooty", "."})) + 20;
  const uint8_t* px = shot.at(cx, cy);
  EXPECT_EQ((raster::Rgb{px[0], px[1], px[2]}), (raster::Rgb{0x1e, 0x29, 0x3b}));
}

}  // namespace
