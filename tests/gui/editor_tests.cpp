// The editor's real window wired to its model: start-up, controls and bindings
// reaching the handlers, a model question answered in a Tk message box, the
// close request. The rules behind them are the model's tests.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "gui_support.h"
#include "raster/codecs.h"
#include "support/test_support.h"
#include "velmora/model/ui_names.h"
#include "velmora/tk/editor.h"

namespace {

namespace ui = velmora::ui;
using testing_support::TempDir;
using velmora::tk::TkEditor;

// Fixture for the whole editor: a test writes its page folder first and then calls open(), which
// starts the editor on it. Settings go to a temporary folder of their own, so what the editor
// saves on closing never lands among the page images.
class EditorTest : public gui_testing::TkTest {
 protected:
  // A folder of `pages` pages of 400 x 600 pixels, page 2 flagged when `flag_two`.
  std::string make_folder(int pages, bool flag_two) {
    for (int i = 1; i <= pages; ++i) {
      // Each page gets its own grey: 40 for page 1, 80 for page 2. The cast holds up to page 6
      // (240); page 7 would wrap from 280 to 24.
      raster::RgbImage img(400, 600, static_cast<uint8_t>(40 * i));
      raster::write_jpeg((tmp / ("P00" + std::to_string(i) + ".jpg")).string(), img, 90);
    }
    if (flag_two)
      testing_support::write_text(tmp / "repair_list.json",
                                  R"({"targets": [{"page": 2, "verdict": "regen", "issues": ["コマ1: 誤字"]}]})");
    return tmp.str();
  }

  // Builds the editor, then replaces the model's two font hooks before start(), so that start-up
  // finds the test font whatever fonts the machine has. Setting them after start() would be too
  // late for the font line that the start-up test looks for in the log.
  void open(const std::string& dir) {
    velmora::CommandLine options;
    options.dir = dir;
    editor = std::make_unique<TkEditor>(*host, options, (settings_dir / "velmora_settings.json").string());
    editor->model().find_default_font = [] { return std::string(testing_support::kIpaexGothic); };
    editor->model().font_lister = [] {
      return std::vector<typeset::FontEntry>{{"IPAexゴシック", testing_support::kIpaexGothic, 0}};
    };
    host->update();
    editor->start();
    host->update();
  }

  std::string log_text() { return editor->view().text_content(ui::log_area); }
  std::string text_of(const std::string& name) {
    return host->call({editor->view().path(name), "cget", "-text"});
  }

  // The editor was built on *host, so it has to go before the base class destroys the host. The
  // base also checks for background errors, which therefore covers the editor's destruction too.
  // After a skipped SetUp the pointer is null and the reset does nothing.
  void TearDown() override {
    editor.reset();
    TkTest::TearDown();
  }

  TempDir tmp, settings_dir;
  std::unique_ptr<TkEditor> editor;
};

TEST_F(EditorTest, StartsOnTheGivenFolderAndLogsIntoTheWindow) {
  std::string dir = make_folder(3, true);
  open(dir);
  std::string log = log_text();
  EXPECT_NE(log.find("🔤 フォント: ipaexg.ttf\n"), std::string::npos) << log;
  EXPECT_NE(log.find("📂 " + dir + "\n   全 3 ページを読み込みました（うち検品の指摘あり 1 ページ）\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("📖 Page 2 を開きました（P002.jpg / セリフ 0件 / 既存の編集 0件）"), std::string::npos) << log;
  // The flagged page opened, filtered: the window shows what the model decided.
  EXPECT_EQ(text_of(ui::lbl_page), "1 / 1　🚨 P002.jpg");
  // The braces are Tcl's list quoting: the single entry contains a space, so the returned list
  // wraps it. Without the filter there would be three elements here.
  EXPECT_EQ(host->call({editor->view().path(ui::lst_pages), "get", "0", "end"}), "{🚨 P002}");
  EXPECT_EQ(host->get_var(ui::var_only_flagged), "1");
  EXPECT_EQ(editor->view().text_content(ui::txt_issues), "コマ1: 誤字");
}

TEST_F(EditorTest, PageIsDrawnFittedIntoTheCanvasPhoto) {
  open(make_folder(1, false));
  // Let the 150 ms fit that follows the canvas's first size settle.
  host->pump_until([] { return false; }, 400);
  velmora::CanvasSize cs = editor->view().canvas_size();
  // The tighter side decides the fit. A canvas of 800 x 300 gives min(2.0, 0.5) = 0.5, so the
  // photo should be 200 x 300; the expected sizes are cut to whole pixels by the casts, not
  // rounded.
  double zoom = std::min(cs.width / 400.0, cs.height / 600.0);
  EXPECT_EQ(host->eval("list [image width velmora_page] [image height velmora_page]"),
            std::to_string(static_cast<int>(400 * zoom)) + " " + std::to_string(static_cast<int>(600 * zoom)));
  EXPECT_NE(text_of(ui::lbl_zoom).find("%  (400x600)"), std::string::npos) << text_of(ui::lbl_zoom);
}

TEST_F(EditorTest, NextButtonAndPageListReachTheModel) {
  open(make_folder(3, false));
  ASSERT_EQ(editor->model().page.idx, 0);
  click(editor->view().path(ui::btn_next));
  EXPECT_EQ(editor->model().page.idx, 1);
  EXPECT_EQ(text_of(ui::lbl_page), "2 / 3　 P002.jpg");

  const std::string& list = editor->view().path(ui::lst_pages);
  // Changing a listbox selection from a script does not raise <<ListboxSelect>>, so the event is
  // generated by hand after the selection is set. Listbox indices start at 0, so "2" is the third
  // page, the same number the model then holds as idx.
  host->call({list, "selection", "clear", "0", "end"});
  host->call({list, "selection", "set", "2"});
  host->call({"event", "generate", list, "<<ListboxSelect>>"});
  EXPECT_EQ(editor->model().page.idx, 2);
  // Already on the last of three pages, so this press has nowhere to go and must leave the notice
  // in the log.
  click(editor->view().path(ui::btn_next));
  EXPECT_NE(log_text().find("（これ以上ページがありません）"), std::string::npos);
}

TEST_F(EditorTest, FilterCheckBoxTellsTheModelItsNewValue) {
  open(make_folder(3, true));
  // A flagged page makes the editor start with the filter on, so this one click switches it off.
  // The target list then grows from the one flagged page to all three, which shows that the model
  // acted on the new value rather than the old one.
  click(editor->view().path(ui::chk_only));
  EXPECT_FALSE(editor->model().ticked(ui::var_only_flagged));
  EXPECT_EQ(editor->model().folder.targets.size(), 3u);
  EXPECT_NE(log_text().find("📄 一覧: 全ページ 3 件"), std::string::npos);
  EXPECT_EQ(text_of(ui::lbl_legend), "✅ 保存済み\n🚨 要再生成\n⚠️ 軽微\n・  指摘なし");
}

TEST_F(EditorTest, WarningAboutAFolderWithoutPagesIsAnsweredInTk) {
  TempDir empty;
  // The answer has to be scheduled before open(): the message box runs its own event loop inside
  // start-up, and open() does not return until some timer has pressed the button.
  answer_dialog(".__tk__messagebox.ok");
  open(empty.str());
  EXPECT_EQ(log_text().find("📂"), std::string::npos);
  EXPECT_EQ(text_of(ui::lbl_page), "（フォルダ未選択）");
  EXPECT_EQ(host->call({"winfo", "exists", ".__tk__messagebox"}), "0");
}

TEST_F(EditorTest, CloseRequestRemembersTheFolderAndEndsTheWindow) {
  std::string dir = make_folder(2, false);
  open(dir);
  // Reading the protocol without a script argument returns the registered script, and uplevel #0
  // runs it at global level, as Tk does when the window manager sends the request.
  host->eval("uplevel #0 [wm protocol . WM_DELETE_WINDOW]");
  EXPECT_FALSE(host->main_window_alive());
  // The whole file is compared, one-space indent included. The folder is pasted in unescaped,
  // which holds as long as the temporary path has no quote or backslash.
  EXPECT_EQ(testing_support::read_text(settings_dir / "velmora_settings.json"),
            "{\n \"last_folder\": \"" + dir + "\"\n}");
}

// The Tcl procedure looks for the message box every 20 ms for up to 500 retries, about 10 s, so a
// question that never shows cannot keep it polling forever. Once the box exists it sends the close
// request first and presses Cancel 50 ms later, so the request always arrives while the question
// is still open.
TEST_F(EditorTest, ACloseRequestDuringAQuestionWaitsForTheAnswer) {
  std::string dir = make_folder(2, false);
  open(dir);
  // As soon as the clearing question shows, the window manager asks to close;
  // then the question is answered Cancel.
  host->eval(
      "proc ::test_close_then_cancel {tries} {\n"
      "  if {[winfo exists .__tk__messagebox]} {\n"
      "    uplevel #0 [wm protocol . WM_DELETE_WINDOW]\n"
      "    after 50 {catch {.__tk__messagebox.cancel invoke}}\n"
      "    return\n"
      "  }\n"
      "  if {$tries > 0} {after 20 [list ::test_close_then_cancel [expr {$tries - 1}]]}\n"
      "}\n"
      "::test_close_then_cancel 500");
  // Blocks until the question is answered; by the time it returns, both the close request and the
  // Cancel have happened.
  click(editor->view().path(ui::btn_clear));
  ASSERT_TRUE(host->main_window_alive());
  EXPECT_EQ(editor->model().folder.images_dir, dir);  // Cancel: nothing was cleared
  EXPECT_EQ(text_of(ui::lbl_page), "1 / 2　 P001.jpg");
  host->eval("uplevel #0 [wm protocol . WM_DELETE_WINDOW]");  // answered: now it closes
  EXPECT_FALSE(host->main_window_alive());
}

TEST_F(EditorTest, SwatchesOpenInTheModelsColours) {
  open(make_folder(1, false));
  const velmora::Orinaka& m = editor->model();
  const std::pair<const char*, raster::Rgb> swatches[] = {{ui::btn_fill, m.bubble.fill_color},
                                                          {ui::btn_line, m.bubble.line_color},
                                                          {ui::btn_erase, m.style.erase_color},
                                                          {ui::btn_color, m.style.text_color},
                                                          {ui::btn_emph, m.style.emph_color}};
  // The comparison is on text: cget gives back the colour as it was configured, so each button
  // must have been given exactly the string _hex produces.
  for (const auto& [name, rgb] : swatches)
    EXPECT_EQ(host->call({editor->view().path(name), "cget", "-background"}), velmora::Orinaka::_hex(rgb)) << name;
}

TEST_F(EditorTest, AHandlerThatThrowsIsLoggedAndTheWindowAnswersTheNextEvent) {
  open(make_folder(3, false));
  // The editor has already registered on_save, and adding a name twice is an error, hence
  // replace(). The return type is spelled out because a body that only throws would otherwise be
  // deduced as void.
  editor->handlers().replace(ui::on_save, [](const velmora::tk::HandlerTable::Args&) -> velmora::tk::Flow {
    throw std::runtime_error("保存先に書けません: /tmp/旧版");
  });
  click(editor->view().path(ui::btn_save));  // a real press, through the button's bindings
  EXPECT_NE(log_text().find("\n⚠️ 保存先に書けません: /tmp/旧版\n"), std::string::npos) << log_text();
  ASSERT_TRUE(host->main_window_alive());
  click(editor->view().path(ui::btn_next));
  EXPECT_EQ(editor->model().page.idx, 1);
  EXPECT_EQ(text_of(ui::lbl_page), "2 / 3　 P002.jpg");
}

TEST_F(EditorTest, AModelTimerThatThrowsIsLoggedAndTheLoopGoesOn) {
  open(make_folder(2, false));
  bool later_ran = false;
  // The failing timer is due first, so later_ran can become true only if the loop survived it.
  editor->scheduler().after(0, [] { throw std::runtime_error("プレビューを作れません"); });
  editor->scheduler().after(30, [&later_ran] { later_ran = true; });
  // The pump rethrows whatever is left for the loop, as the loop itself does.
  EXPECT_TRUE(host->pump_until([&later_ran] { return later_ran; }, 2000));
  EXPECT_NE(log_text().find("\n⚠️ プレビューを作れません\n"), std::string::npos) << log_text();
  EXPECT_TRUE(host->main_window_alive());
}

}  // namespace

// The canvas's bindings reach the region handlers, and the window's arrow keys
// reach the nudge from the canvas but not from the dialogue box.
class CanvasEditingTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without a DISPLAY control
    // comes back here with no host, and open() would dereference null.
    if (!host) return;
    open(make_folder(1, false));
    host->pump_until([] { return false; }, 400);  // the first fit
    canvas = editor->view().path(ui::canvas);
  }
  // Window coordinates of page pixel (ix, iy).
  std::pair<std::string, std::string> at(int ix, int iy) {
    // Aims at the centre of the page pixel, so cutting to whole window pixels does not slip onto
    // its neighbour at a zoom of 1 or more. Below 1 several page pixels share a window pixel,
    // which is why tests compare the resulting boxes with a tolerance.
    auto [x, y] = editor->model().to_cv(ix + 0.5, iy + 0.5);
    return {std::to_string(static_cast<int>(x)), std::to_string(static_cast<int>(y))};
  }
  // `state` is the X modifier mask as a decimal string: 256 is button 1 held, 8 is Mod1, and 264
  // is both. A press carries the state from before it, so button 1 appears only in the motion and
  // release.
  void event(const std::string& w, const std::string& ev, int ix, int iy, const std::string& state = "0") {
    auto [x, y] = at(ix, iy);
    host->call({"event", "generate", w, ev, "-x", x, "-y", y, "-state", state});
  }
  std::string canvas;
};

TEST_F(CanvasEditingTest, ADragPlacesABubbleThatADoubleClickApplies) {
  velmora::Orinaka& m = editor->model();
  // Does by hand what picking the mode in the window involves: the Tk variable, the model's copy
  // of it, and then the change handler, which must run after the model has the new value.
  host->set_var(ui::var_mode, velmora::MODE_BUBBLE);
  m.set_control(ui::var_mode, velmora::MODE_BUBBLE);
  m.on_mode_change(true);
  event(canvas, "<ButtonPress-1>", 60, 100);
  event(canvas, "<B1-Motion>", 200, 220, "256");  // Button1 held
  event(canvas, "<ButtonRelease-1>", 200, 220, "256");
  ASSERT_TRUE(m.page.region);
  EXPECT_EQ(m.page.region->kind, velmora::RegionKind::Bubble);
  const raster::BoxI box = m.page.region->box;
  // Page pixels come back through the canvas's own coordinates, within a pixel of the zoom.
  EXPECT_NEAR(box.x, 60, 3);
  // The drag runs from x = 60 to x = 200, so the width should be 140. It allows one pixel more
  // than the left edge because both ends contribute an error.
  EXPECT_NEAR(box.w, 140, 4);
  // The second press of a double click arrives as <Double-Button-1>.
  event(canvas, "<ButtonPress-1>", box.x + 20, box.y + 20);
  event(canvas, "<ButtonRelease-1>", box.x + 20, box.y + 20, "256");
  event(canvas, "<ButtonPress-1>", box.x + 20, box.y + 20);
  event(canvas, "<ButtonRelease-1>", box.x + 20, box.y + 20, "256");
  // Applying turns the pending region into an edit, so exactly one edit must exist and the region
  // must be gone. A double click that never arrived would leave the region in place.
  EXPECT_EQ(m.page.edits->size(), 1u) << log_text();
  EXPECT_FALSE(m.page.region);
}

TEST_F(CanvasEditingTest, AnAltPressIsDeliveredAsOne) {
  velmora::Orinaka& m = editor->model();
  event(canvas, "<ButtonPress-1>", 100, 100, "8");  // Mod1: Alt
  EXPECT_TRUE(m.page._opt_down);
  EXPECT_NE(log_text().find("（Alt＋ドラッグは、フキダシを置いたときの緑の文字エリアの上で使ってください）"),
            std::string::npos);
  event(canvas, "<ButtonRelease-1>", 100, 100, "264");
  event(canvas, "<ButtonPress-1>", 300, 300);  // elsewhere, or Tk would make it a double click
  EXPECT_FALSE(m.page._opt_down);
  event(canvas, "<ButtonRelease-1>", 300, 300, "256");
}

TEST_F(CanvasEditingTest, ArrowKeysNudgeFromTheCanvasButNotFromTheDialogueBox) {
  velmora::Orinaka& m = editor->model();
  event(canvas, "<ButtonPress-1>", 40, 40);
  event(canvas, "<B1-Motion>", 140, 140, "256");
  event(canvas, "<ButtonRelease-1>", 140, 140, "256");
  ASSERT_TRUE(m.page.region);
  // A copy, not a reference: the nudges below change the region, and the expected boxes are worked
  // out from its state before them.
  const raster::BoxI box = m.page.region->box;
  // Tk sends key events to the window with the focus, whatever window they are generated on.
  // -force takes the focus even when the application does not have it, and the update lets the
  // change take effect before the keys.
  host->call({"focus", "-force", canvas});
  host->update();
  host->call({"event", "generate", canvas, "<Right>"});
  host->call({"event", "generate", canvas, "<Shift-Down>"});
  // Right moves the box by one pixel (x + 1) and Shift-Down makes it one taller (h + 1). The same
  // box is expected again at the end, since a key in the dialogue box must add nothing.
  EXPECT_EQ(m.page.region->box, (raster::BoxI{box.x + 1, box.y, box.w, box.h + 1}));
  const std::string text = editor->view().path(ui::txt_dialogue);
  host->call({"focus", "-force", text});
  host->update();
  host->call({"event", "generate", text, "<Right>"});
  EXPECT_EQ(m.page.region->box, (raster::BoxI{box.x + 1, box.y, box.w, box.h + 1}));
}
