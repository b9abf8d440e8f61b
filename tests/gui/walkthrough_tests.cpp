// A user's session on a copy of the sample folder, through the real window:
// open the folder, fix the wrongly lettered bubble with the flagged line,
// place a thought bubble with a line from the list, undo and redo, save,
// reopen; then change the page again and close, answering the question.
// Also: the window answers while a slow font scan is still running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "gui_support.h"
#include "raster/codecs.h"
#include "raster/file_io.h"
#include "support/test_support.h"
#include "velmora/model/record_file.h"
#include "velmora/model/ui_names.h"
#include "velmora/tk/editor.h"

namespace {

namespace fs = std::filesystem;
namespace ui = velmora::ui;
using testing_support::TempDir;
using velmora::tk::TkEditor;

class SessionTest : public gui_testing::TkTest {
 protected:
  void open(velmora::FontLister lister) {
    velmora::CommandLine options;
    options.dir = (work / "editor").string();
    editor = std::make_unique<TkEditor>(*host, options, (settings / "velmora_settings.json").string());
    editor->model().find_default_font = [] { return std::string(testing_support::kIpaexGothic); };
    editor->model().font_lister = std::move(lister);
    host->update();
    editor->start();
    host->pump_until([] { return false; }, 400);  // the first fit
  }
  void make_sample_folder() {
    const std::string cmd = std::string("'") + MAKE_EDITOR_EXE + "' '" + work.str() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Pointer events on the canvas at page pixel (ix, iy).
  void canvas_event(const std::string& ev, int ix, int iy, const std::string& state = "0") {
    auto [x, y] = editor->model().to_cv(ix + 0.5, iy + 0.5);
    host->call({"event", "generate", editor->view().path(ui::canvas), ev, "-x", std::to_string(static_cast<int>(x)),
                "-y", std::to_string(static_cast<int>(y)), "-state", state});
  }
  void canvas_click(int ix, int iy) {
    canvas_event("<ButtonPress-1>", ix, iy);
    canvas_event("<ButtonRelease-1>", ix, iy, "256");
  }
  void pick_row(int row) {
    const std::string& list = editor->view().path(ui::lst_texts);
    host->call({list, "selection", "clear", "0", "end"});
    host->call({list, "selection", "set", std::to_string(row)});
    host->call({"event", "generate", list, "<<ListboxSelect>>"});
  }
  // Invokes the radio button of `value` somewhere inside `panel`, as a click would.
  void invoke_radio(const std::string& panel, const std::string& value) {
    host->eval(
        "proc ::test_radio {w value} {\n"
        "  foreach c [winfo children $w] {\n"
        "    if {[winfo class $c] eq {Radiobutton} && [$c cget -value] eq $value} {$c invoke; return 1}\n"
        "    if {[::test_radio $c $value]} {return 1}\n"
        "  }\n"
        "  return 0\n"
        "}");
    ASSERT_EQ(host->call({"::test_radio", editor->view().path(panel), value}), "1");
  }
  std::string log_text() { return editor->view().text_content(ui::log_area); }
  void TearDown() override {
    editor.reset();
    TkTest::TearDown();
  }

  TempDir work, settings;
  std::unique_ptr<TkEditor> editor;
};

TEST_F(SessionTest, FixPlaceUndoRedoSaveReopenAndClose) {
  make_sample_folder();
  const fs::path dir = work / "editor";
  const std::vector<uint8_t> original = raster::read_file_bytes((dir / "P002.jpg").string());
  open([] { return std::vector<typeset::FontEntry>{}; });
  velmora::Orinaka& m = editor->model();
  ASSERT_EQ(m.page_number(), 2);
  // The flagged line of panel 2 is already in the box.
  ASSERT_EQ(editor->view().text_content(ui::txt_dialogue), "鍵は昨日ここに置いたはず…");

  // Fix: a click finds the bubble, a double click inside its box applies it.
  canvas_click(1030, 700);
  ASSERT_TRUE(m.page.region) << log_text();
  const raster::BoxI fixed = m.page.region->box;
  canvas_click(fixed.x + 10, fixed.y + 10);
  canvas_click(fixed.x + 10, fixed.y + 10);  // Tk makes the second press a double click
  ASSERT_EQ(m.page.edits->size(), 1u) << log_text();

  // Place: the bubble mode, the thought line from the list, a drag, the apply button.
  invoke_radio(ui::f_mode, velmora::MODE_BUBBLE);
  EXPECT_EQ(m.mode(), velmora::Mode::Bubble);
  pick_row(2);  // 探すしかないか, a thought
  EXPECT_EQ(host->get_var(ui::var_shape), "thought");
  canvas_event("<ButtonPress-1>", 90, 650);
  canvas_event("<B1-Motion>", 330, 820, "256");
  canvas_event("<ButtonRelease-1>", 330, 820, "256");
  ASSERT_TRUE(m.page.region) << log_text();
  EXPECT_TRUE(m.page.region->tail);
  gui_testing::TkTest::click(editor->view().path(ui::btn_apply));
  ASSERT_EQ(m.page.edits->size(), 2u) << log_text();
  const velmora::EditList applied = *m.page.edits;

  // Undo and redo: the bubble comes and goes, and comes back the same.
  gui_testing::TkTest::click(editor->view().path(ui::btn_undo));
  EXPECT_EQ(m.page.edits->size(), 1u);
  gui_testing::TkTest::click(editor->view().path(ui::btn_redo));
  ASSERT_EQ(*m.page.edits, applied);

  // Export before saving: the layered files hold the pending edits, and the
  // page's own files are not touched.
  gui_testing::TkTest::click(editor->view().path(ui::btn_export));
  EXPECT_NE(log_text().find("📤 書き出し: P002.psd, P002.ora"), std::string::npos) << log_text();
  EXPECT_EQ(raster::read_file_bytes((dir / "P002.jpg").string()), original);
  EXPECT_FALSE(fs::exists(dir / "P002.edits.json"));
  {
    const TempDir read;
    const testing_support::RunResult ora =
        testing_support::run_reader("read_ora.py", {(dir / "P002.ora").string(), "--out-dir", read.str()}, read.path());
    ASSERT_EQ(ora.status, 0) << ora.err;
    EXPECT_NE(ora.out.find("#2 bubble"), std::string::npos) << ora.out;
    EXPECT_EQ(raster::read_image((read / "mergedimage.png").string()), m.images.committed);
    EXPECT_TRUE(fs::exists(dir / "P002.psd"));
  }

  // Save.
  gui_testing::TkTest::click(editor->view().path(ui::btn_save));
  EXPECT_NE(log_text().find("💾 保存しました: P002.jpg（編集2件 / 記録 P002.edits.json）"), std::string::npos)
      << log_text();
  EXPECT_EQ(raster::read_file_bytes((dir / "旧版" / "P002_old.jpg").string()), original);
  EXPECT_EQ(testing_support::read_text(dir / "P002.edits.json"), velmora::record_file_text("P002.jpg", applied));
  EXPECT_EQ(host->call({editor->view().path(ui::lst_pages), "get", "0"}), "✅ P002");
  const raster::RgbImage shown = m.images.committed;

  // Reopen: the same records replayed on the archived first version.
  m.load_folder(dir.string());
  ASSERT_EQ(m.page_number(), 2);
  EXPECT_EQ(m.page.base_path, (dir / "旧版" / "P002_old.jpg").string());
  ASSERT_EQ(m.page.edits->size(), applied.size());
  for (size_t i = 0; i < applied.size(); ++i) EXPECT_EQ(*(*m.page.edits)[i], *applied[i]) << "record " << i;
  EXPECT_EQ(m.images.committed, shown);

  // Change the page again and close: the question is answered No.
  canvas_event("<ButtonPress-1>", 600, 1250);
  canvas_event("<B1-Motion>", 800, 1400, "256");
  canvas_event("<ButtonRelease-1>", 800, 1400, "256");
  m.on_apply();
  ASSERT_TRUE(m.page.dirty);
  answer_dialog(".__tk__messagebox.no");
  host->eval("uplevel #0 [wm protocol . WM_DELETE_WINDOW]");
  EXPECT_FALSE(host->main_window_alive());
  EXPECT_EQ(testing_support::read_text(dir / "P002.edits.json"), velmora::record_file_text("P002.jpg", applied));
  EXPECT_EQ(testing_support::read_text(settings / "velmora_settings.json"),
            "{\n \"last_folder\": \"" + dir.string() + "\"\n}");
}

// The "6. 組版" panel through the window: its controls reach the model, a fix
// applied with them is saved under the newer schema, and it replays the same
// after the folder is opened again.
TEST_F(SessionTest, APhraseBrokenFixIsSavedAndReplaysAfterReopening) {
  make_sample_folder();
  const fs::path dir = work / "editor";
  open([] { return std::vector<typeset::FontEntry>{}; });
  velmora::Orinaka& m = editor->model();
  ASSERT_EQ(m.page_number(), 2);
  const velmora::tk::TkView& v = editor->view();

  // The panel is shown under "5. 文字" in both modes, with its four controls.
  EXPECT_EQ(host->call({v.path(ui::chk_breaking), "cget", "-text"}), "文節で改行");
  EXPECT_EQ(host->call({v.path(ui::chk_kinsoku), "cget", "-text"}), "強い禁則");
  EXPECT_EQ(host->call({v.path(ui::chk_tcy_marks), "cget", "-text"}), "！？を縦中横に");
  EXPECT_EQ(host->call({v.path(ui::chk_glyph_forms), "cget", "-text"}), "書体の縦組み字形");
  EXPECT_EQ(host->call({v.path(ui::chk_punct), "cget", "-text"}), "約物を半角に");
  EXPECT_EQ(host->call({"winfo", "class", v.path(ui::sp_tcy_digits)}), "Spinbox");
  EXPECT_EQ(host->get_var(ui::var_tcy_digits), "2");
  for (const char* mode : {velmora::MODE_BUBBLE, velmora::MODE_FIX}) {
    invoke_radio(ui::f_mode, mode);
    host->update();
    EXPECT_EQ(host->call({"winfo", "ismapped", v.path(ui::f_typeset)}), "1") << mode;
    const int text_y = std::stoi(host->call({"winfo", "y", v.path(ui::f_text)}));
    EXPECT_GT(std::stoi(host->call({"winfo", "y", v.path(ui::f_typeset)})), text_y) << mode;
  }

  // Phrase breaking, strong kinsoku, three digits across, the font's vertical forms
  // and compact punctuation, as a user sets them.
  host->call({v.path(ui::chk_glyph_forms), "invoke"});
  host->call({v.path(ui::chk_punct), "invoke"});
  EXPECT_EQ(m.control(ui::var_glyph_forms), "1");
  EXPECT_EQ(m.control(ui::var_punct), "1");
  host->call({v.path(ui::chk_breaking), "invoke"});
  host->call({v.path(ui::chk_kinsoku), "invoke"});
  host->call({v.path(ui::sp_tcy_digits), "invoke", "buttonup"});
  EXPECT_EQ(m.control(ui::var_breaking), "1");
  EXPECT_EQ(m.control(ui::var_kinsoku), "1");
  EXPECT_EQ(m.control(ui::var_tcy_digits), "3");

  // Fix the flagged bubble with them, and save.
  canvas_click(1030, 700);
  ASSERT_TRUE(m.page.region) << log_text();
  const raster::BoxI fixed = m.page.region->box;
  canvas_click(fixed.x + 10, fixed.y + 10);
  canvas_click(fixed.x + 10, fixed.y + 10);
  ASSERT_EQ(m.page.edits->size(), 1u) << log_text();
  const velmora::Json& rec = *(*m.page.edits)[0];
  EXPECT_EQ(rec.at("breaking"), "phrase");
  EXPECT_EQ(rec.at("kinsoku"), "strong");
  EXPECT_EQ(rec.at("tcy_digits"), 3);
  EXPECT_EQ(rec.at("glyph_forms"), "font");
  EXPECT_EQ(rec.at("punct"), "compact");
  EXPECT_FALSE(rec.contains("tcy_marks"));
  const velmora::EditList applied = *m.page.edits;
  gui_testing::TkTest::click(v.path(ui::btn_save));
  const std::string file = testing_support::read_text(dir / "P002.edits.json");
  EXPECT_EQ(file, velmora::record_file_text("P002.jpg", applied));
  EXPECT_NE(file.find("\"schema\": \"tobirako.studio/2\""), std::string::npos);
  const raster::RgbImage shown = m.images.committed;

  // Reopen: the record comes back whole and replays to the same page.
  m.load_folder(dir.string());
  ASSERT_EQ(m.page_number(), 2);
  ASSERT_EQ(m.page.edits->size(), 1u);
  EXPECT_EQ(*(*m.page.edits)[0], rec);
  EXPECT_EQ(m.images.committed, shown);
  EXPECT_EQ(log_text().find("再現できませんでした"), std::string::npos) << log_text();
}

TEST_F(SessionTest, AWhiteOutlinedLineOnADarkBubbleIsSavedAndReopened) {
  make_sample_folder();
  const fs::path dir = work / "editor";
  open([] {
    return std::vector<typeset::FontEntry>{{"IPAexGothic", testing_support::kIpaexGothic, 0},
                                           {"Symbola", "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf", 0}};
  });
  velmora::Orinaka& m = editor->model();
  host->pump_until([&] { return m.style.fonts.size() == 2; }, 5000);
  ASSERT_EQ(m.page_number(), 2);
  const velmora::tk::TkView& v = editor->view();

  // The new controls, at their start values.
  for (const char* spin : {ui::sp_outline_width, ui::sp_row_pitch, ui::sp_col_pitch})
    EXPECT_EQ(host->call({"winfo", "class", v.path(spin)}), "Spinbox") << spin;
  EXPECT_EQ(host->get_var(ui::var_outline_width), "0");
  EXPECT_EQ(host->get_var(ui::var_row_pitch), "1.0");
  EXPECT_EQ(host->get_var(ui::var_col_pitch), "1.13");
  EXPECT_EQ(host->call({v.path(ui::btn_outline_color), "cget", "-background"}), "#ffffff");
  EXPECT_EQ(host->call({"winfo", "class", v.path(ui::cmb_fallback_font)}), "TCombobox");
  EXPECT_EQ(host->call({v.path(ui::cmb_fallback_font), "get"}), "（なし）");
  EXPECT_EQ(host->call({v.path(ui::cmb_fallback_font), "cget", "-values"}),
            "（なし） IPAexGothic Symbola（縦組み字形なし）");  // Symbola has no vertical forms

  // A border of three pixels and a wider row pitch, set as a user sets them.
  for (int i = 0; i < 3; ++i) host->call({v.path(ui::sp_outline_width), "invoke", "buttonup"});
  host->call({v.path(ui::sp_row_pitch), "invoke", "buttonup"});
  EXPECT_EQ(m.control(ui::var_outline_width), "3");
  EXPECT_EQ(m.control(ui::var_row_pitch), "1.05");

  // A black bubble with a dark line in it: the border keeps the line readable.
  invoke_radio(ui::f_mode, velmora::MODE_BUBBLE);
  m.bubble.fill_color = {0, 0, 0};
  canvas_event("<ButtonPress-1>", 90, 650);
  canvas_event("<B1-Motion>", 400, 900, "256");
  canvas_event("<ButtonRelease-1>", 400, 900, "256");
  ASSERT_TRUE(m.page.region) << log_text();
  m.set_dialogue("夜は暗いね");
  gui_testing::TkTest::click(v.path(ui::btn_apply));
  ASSERT_EQ(m.page.edits->size(), 1u) << log_text();
  const velmora::Json& rec = *(*m.page.edits)[0];
  EXPECT_EQ(rec.at("outline_width"), 3);
  EXPECT_EQ(rec.at("row_pitch"), 1.05);
  EXPECT_FALSE(rec.contains("outline_color"));  // white is the default
  // White pixels inside the black bubble: the border.
  const raster::RgbImage& page = m.images.committed;
  int white = 0;
  for (int y = 700; y < 850; ++y)
    for (int x = 150; x < 340; ++x)
      if (page.at(x, y)[0] == 255 && page.at(x, y)[1] == 255 && page.at(x, y)[2] == 255) ++white;
  EXPECT_GT(white, 100);

  const velmora::EditList applied = *m.page.edits;
  gui_testing::TkTest::click(v.path(ui::btn_save));
  EXPECT_EQ(testing_support::read_text(dir / "P002.edits.json"), velmora::record_file_text("P002.jpg", applied));
  const raster::RgbImage shown = m.images.committed;

  // Reopen: the record comes back whole and replays to the same page; recalling it
  // sets the controls again.
  host->call({v.path(ui::sp_outline_width), "invoke", "buttondown"});
  m.load_folder(dir.string());
  ASSERT_EQ(m.page_number(), 2);
  ASSERT_EQ(m.page.edits->size(), 1u);
  EXPECT_EQ(*(*m.page.edits)[0], *applied[0]);
  EXPECT_EQ(m.images.committed, shown);
  EXPECT_EQ(log_text().find("再現できませんでした"), std::string::npos) << log_text();
  canvas_click(245, 775);
  ASSERT_EQ(m.page.editing_idx, 0) << log_text();
  EXPECT_EQ(host->get_var(ui::var_outline_width), "3");
  EXPECT_EQ(host->get_var(ui::var_row_pitch), "1.05");
}

TEST_F(SessionTest, TheWindowAnswersWhileASlowFontScanRuns) {
  make_sample_folder();
  open([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return std::vector<typeset::FontEntry>{{"IPAex", testing_support::kIpaexGothic, 0}};
  });
  velmora::Orinaka& m = editor->model();
  const std::string combo = editor->view().path(ui::cmb_font);
  EXPECT_EQ(host->call({combo, "cget", "-values"}), "");
  EXPECT_EQ(host->get_var(ui::var_font), "（読み込み中…）");
  const auto t0 = std::chrono::steady_clock::now();
  gui_testing::TkTest::click(editor->view().path(ui::btn_zoom_100));
  EXPECT_EQ(m.canvas.zoom, 1.0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_TRUE(host->pump_until([&] { return !m.style.fonts.empty(); }, 10000));
  EXPECT_EQ(host->call({combo, "cget", "-values"}), "IPAex");
  EXPECT_EQ(host->get_var(ui::var_font), "IPAex");
}

}  // namespace
