// The main window's layout and the View calls that change it, without the model.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui_support.h"
#include "velmora/tk/main_window.h"
#include "velmora/tk/screen_grab.h"
#include "velmora/tk/tk_view.h"

namespace {

using velmora::tk::MainWindow;
using velmora::tk::TkView;

class WindowTest : public gui_testing::TkTest {
 protected:
  void SetUp() override {
    TkTest::SetUp();
    if (!host) return;
    view = std::make_unique<TkView>(*host);
    window = std::make_unique<MainWindow>(*host, *view,
                                          std::map<std::string, std::string>{{"var_only_flagged", "1"},
                                                                             {"var_adj", "2.6"},
                                                                             {"var_font", "（読み込み中…）"}});
    window->setup_ui();
    host->update();
  }
  void TearDown() override {
    window.reset();
    view.reset();
    TkTest::TearDown();
  }
  std::string text_of(const std::string& path) { return host->call({path, "cget", "-text"}); }
  std::vector<std::string> panel_titles() {
    std::vector<std::string> titles;
    for (const auto& w : host->split_list(host->call({"pack", "slaves", view->path("side_panels")})))
      titles.push_back(text_of(w));
    return titles;
  }

  std::unique_ptr<TkView> view;
  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowTest, HasEveryAreaWithItsFixedSizes) {
  EXPECT_EQ(host->call({"wm", "title", "."}), "🖊 Orinaka — 誤字を直す／フキダシを置く");
  EXPECT_EQ(panel_titles(), (std::vector<std::string>{"1. ページ", "2. このページのセリフ", "3. やること",
                                                      "4. フキダシの形", "4. 塗る色（消すときの色）", "5. 文字"}));
  for (const char* name :
       {"log_area", "canvas", "lbl_zoom", "lbl_cursor", "chk_only", "lst_pages", "lbl_legend", "lbl_page", "txt_issues",
        "btn_apply", "btn_undo", "btn_redo", "btn_save", "lbl_mode_badge", "lbl_hint", "lst_texts", "txt_dialogue",
        "sp_adj", "sp_lw", "sp_tailw", "sp_count", "btn_fill", "btn_line", "btn_color", "btn_emph", "btn_erase",
        "cmb_font", "lbl_tinfo", "lbl_erase"})
    EXPECT_EQ(host->call({"winfo", "exists", view->path(name)}), "1") << name;
  EXPECT_EQ(host->call({"winfo", "width", host->call({"winfo", "parent", view->path("side_canvas")})}), "376");
  EXPECT_EQ(host->call({"winfo", "width", ".o.body.pages"}), "108");
  EXPECT_EQ(host->call({"winfo", "width", view->path("btn_prev")}),
            host->call({"winfo", "width", view->path("btn_next")}));  // the two share the row equally
  EXPECT_EQ(text_of(view->path("lbl_page")), "（フォルダ未選択）");
  EXPECT_EQ(text_of(view->path("btn_save")), "💾 保存");
  EXPECT_EQ(host->get_var("var_font"), "（読み込み中…）");
  // The spin box shows the model's text, not its own formatting of it.
  EXPECT_EQ(host->call({view->path("sp_adj"), "get"}), "2.6");
}

TEST_F(WindowTest, SideColumnScrollsWithTheX11WheelWhileThePointerIsInIt) {
  const std::string& cv = view->path("side_canvas");
  host->call({cv, "configure", "-yscrollincrement", "10"});
  const std::string side = host->call({"winfo", "parent", cv});
  const std::string inside = view->path("lbl_page");
  auto top = [&] { return host->call({cv, "canvasy", "0"}); };
  ASSERT_GT(std::stoi(host->call({"winfo", "reqheight", view->path("side_panels")})),
            std::stoi(host->call({"winfo", "height", cv})))
      << "the panels fit: nothing to scroll";
  host->call({"event", "generate", inside, "<Button-5>"});
  EXPECT_EQ(top(), "0.0");  // the pointer has not entered the column
  host->call({"event", "generate", side, "<Enter>"});
  host->call({"event", "generate", inside, "<Button-5>"});
  EXPECT_EQ(top(), "10.0");
  host->call({"event", "generate", inside, "<Button-4>"});
  EXPECT_EQ(top(), "0.0");
  host->call({"event", "generate", side, "<Leave>", "-detail", "NotifyAncestor"});
  host->call({"event", "generate", inside, "<Button-5>"});
  EXPECT_EQ(top(), "0.0");
}

TEST_F(WindowTest, ControlsWithoutAHandlerAreInert) {
  click(view->path("btn_apply"));
  click(view->path("btn_next"));
  host->call({"event", "generate", view->path("btn_color"), "<Button-1>"});
  host->update();  // no background error (checked when the test ends)
}

TEST_F(WindowTest, PanelsComeBackInTheirBuiltPlace) {
  for (const char* p : {"f_shape", "f_erase", "f_text"}) view->show_panel(p, false);
  view->show_panel("f_text", true);
  view->show_panel("f_erase", true);
  EXPECT_EQ(panel_titles(), (std::vector<std::string>{"1. ページ", "2. このページのセリフ", "3. やること",
                                                      "4. 塗る色（消すときの色）", "5. 文字"}));
  view->show_panel("f_shape", true);
  view->show_panel("f_shape", true);  // showing a shown panel changes nothing
  EXPECT_EQ(panel_titles()[3], "4. フキダシの形");
  EXPECT_EQ(panel_titles().size(), 6u);
}

TEST_F(WindowTest, SpinRangeChangesKeepTheTypedText) {
  host->set_var("var_adj", "0.28");
  view->set_spin_range("sp_adj", 0.0, 0.5, 0.01);
  EXPECT_EQ(host->get_var("var_adj"), "0.28");
  EXPECT_EQ(host->call({view->path("sp_adj"), "cget", "-to"}), "0.5");
}

TEST_F(WindowTest, FontComboTakesRowsAndSelection) {
  view->set_list_rows("cmb_font", {"IPAexGothic", "Noto Sans CJK JP {Regular}"});
  view->select_list_row("cmb_font", 1);
  EXPECT_EQ(host->get_var("var_font"), "Noto Sans CJK JP {Regular}");
  EXPECT_EQ(view->selected_list_row("cmb_font"), 1);
}

TEST_F(WindowTest, ReadOnlyTextBoxesAreWrittenAndStayLocked) {
  view->set_text_content("txt_issues", "コマ2: 誤字\nコマ3: 脱字");
  EXPECT_EQ(view->text_content("txt_issues"), "コマ2: 誤字\nコマ3: 脱字");
  EXPECT_EQ(host->call({view->path("txt_issues"), "cget", "-state"}), "disabled");
  view->append_log("📂 /tmp/旧版");
  view->append_log("   2 行目");
  EXPECT_EQ(view->text_content("log_area"), "📂 /tmp/旧版\n   2 行目\n");
}

TEST_F(WindowTest, WindowPictureShowsTheWholeWindow) {
  raster::RgbImage shot = velmora::tk::grab_window(*host);
  EXPECT_EQ(shot.width(), std::stoi(host->call({"winfo", "width", "."})));
  EXPECT_EQ(shot.height(), std::stoi(host->call({"winfo", "height", "."})));
  // The page canvas's dark background is there, left of the side column.
  int cx = std::stoi(host->call({"winfo", "rootx", view->path("canvas")})) -
           std::stoi(host->call({"winfo", "rootx", "."})) + 20;
  int cy = std::stoi(host->call({"winfo", "rooty", view->path("canvas")})) -
           std::stoi(host->call({"winfo", "rooty", "."})) + 20;
  const uint8_t* px = shot.at(cx, cy);
  EXPECT_EQ((raster::Rgb{px[0], px[1], px[2]}), (raster::Rgb{0x1e, 0x29, 0x3b}));
}

}  // namespace
