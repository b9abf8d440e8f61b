// Writes <samples folder>/editor/: a short comic for the editor. Five pages
// P001.jpg ... P005.jpg with panels, simple figures and white speech bubbles
// lettered vertically, the page script script.yaml with the correct lines, and
// an inspection list repair_list.json. Pages 2 and 4 are lettered wrongly on
// purpose (a word in kana instead of its kanji, a dropped kana, swapped digits),
// and the inspection list flags exactly those two pages and panels.
// Page 3 has been edited and saved once before, as the editor leaves it: its
// untouched version in 旧版/P003_old.jpg, its records in P003.edits.json (a
// clicked bubble lettered anew and a placed thought bubble), and P003.jpg
// replayed from them.
// The folder is made afresh at every run, so edits saved into it are reset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "raster/codecs.h"
#include "raster/draw.h"
#include "raster/file_io.h"
#include "bubble_shapes/shape_tables.h"
#include "typeset_bubbles/bubble_pick.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/fill_color.h"
#include "typeset_bubbles/font_discovery.h"
#include "typeset_bubbles/region_text_box.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/page_image_file.h"
#include "velmora/model/record_file.h"
#include "velmora/model/region.h"
#include "velmora/model/replay.h"
#include "velmora/model/shape_params.h"
#include "velmora/model/work_list.h"

namespace {

constexpr int kPageW = 1240, kPageH = 1754;  // A4 at 150 dpi
constexpr raster::Pixel<3> kPaper{252, 252, 250}, kInk{24, 24, 28}, kWhite{255, 255, 255};

enum class Kind { Ellipse, Box };

struct Bubble {
  double cx, cy, rx, ry;
  std::string lettered;  // what the page shows, which may differ from the script
  Kind kind = Kind::Ellipse;
};

struct Figure {
  double cx, cy, r;  // a head; the body hangs below it
};

struct Panel {
  raster::BoxI box;
  std::vector<Figure> figures;
  std::vector<Bubble> bubbles;
};

struct Page {
  std::vector<Panel> panels;
};

void draw_panel_art(raster::RgbImage& img, const Panel& p) {
  const raster::BoxI& b = p.box;
  // Light diagonal hatching for the background, clipped to the panel.
  for (int k = b.x; k < b.x + b.w + b.h; k += 19)
    for (int t = 0; t < b.h; ++t) {
      const int x = k - t, y = b.y + t;
      if (x >= b.x && x < b.x + b.w) raster::fill_rect(img, x, y, x, y, {206, 208, 214});
    }
  for (const Figure& f : p.figures) {
    const int body_top = static_cast<int>(f.cy + f.r * 0.8);
    const int body_bottom = std::min(b.y + b.h - 8, static_cast<int>(f.cy + f.r * 4));
    raster::fill_rounded_rect(img, static_cast<int>(f.cx - f.r * 1.3), body_top, static_cast<int>(f.cx + f.r * 1.3),
                              body_bottom, f.r * 0.6, {120, 124, 134});
    raster::fill_ellipse(img, f.cx, f.cy, f.r, f.r * 1.1, {70, 72, 80});
    raster::fill_ellipse(img, f.cx, f.cy + f.r * 0.15, f.r * 0.82, f.r * 0.9, {236, 224, 214});
  }
  raster::draw_rect_outline(img, b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, 6, kInk);
}

void draw_bubble(raster::RgbImage& img, const Bubble& bb, const std::string& font) {
  typeset::TextBox box;
  if (bb.kind == Kind::Box) {
    const int x0 = static_cast<int>(bb.cx - bb.rx), y0 = static_cast<int>(bb.cy - bb.ry);
    const int x1 = static_cast<int>(bb.cx + bb.rx), y1 = static_cast<int>(bb.cy + bb.ry);
    raster::fill_rect(img, x0, y0, x1, y1, kWhite);
    raster::draw_rect_outline(img, x0, y0, x1, y1, 3, kInk);
    box = {bb.cx - bb.rx * 0.8, bb.cy - bb.ry * 0.85, bb.rx * 1.6, bb.ry * 1.7};
  } else {
    raster::fill_ellipse(img, bb.cx, bb.cy, bb.rx, bb.ry, kWhite);
    raster::stroke_ellipse_inside(img, bb.cx, bb.cy, bb.rx, bb.ry, 4, kInk);
    // The largest axis-aligned rectangle inside an ellipse has half-sides r / sqrt(2).
    const double hx = bb.rx / std::sqrt(2.0) * 0.92, hy = bb.ry / std::sqrt(2.0) * 0.92;
    box = {bb.cx - hx, bb.cy - hy, 2 * hx, 2 * hy};
  }
  if (!typeset::draw_text_in_box(img, box, bb.lettered, typeset::font_style(font)))
    throw std::runtime_error("the line does not fit its bubble: " + bb.lettered);
}

void draw_page(const Page& pg, const std::string& font, const std::filesystem::path& path) {
  raster::RgbImage img(kPageW, kPageH);
  raster::fill_rect(img, 0, 0, kPageW - 1, kPageH - 1, kPaper);
  for (const Panel& p : pg.panels) draw_panel_art(img, p);
  for (const Panel& p : pg.panels)
    for (const Bubble& b : p.bubbles) draw_bubble(img, b, font);
  raster::write_jpeg(path.string(), img, 95);
}

// Panels: a wide one on top, two side by side, a wide one at the bottom.
constexpr raster::BoxI kTop{60, 60, 1120, 520}, kMidR{650, 620, 530, 520}, kMidL{60, 620, 550, 520},
    kBottom{60, 1180, 1120, 514};

std::vector<Page> comic() {
  std::vector<Page> pages(5);
  pages[0].panels = {
      {kTop, {{300, 330, 60}}, {{980, 300, 120, 190, "おはよう！\n今日は早いね"}, {700, 330, 100, 170, "うん、日直なんだ"}}},
      {kMidR, {{880, 900, 55}}, {{1030, 840, 110, 170, "――その日、事件は起きた。", Kind::Box}}},
      {kMidL, {{200, 930, 55}}, {{420, 860, 120, 180, "えっ、*鍵*がない!?"}}},
      {kBottom, {{350, 1420, 60}, {800, 1420, 60}}, {{1030, 1420, 105, 170, "職員室に\n聞いてみよう"}}},
  };
  // Page 2 is lettered wrongly: 鍵 in kana (panel 2) and a dropped い (panel 3).
  pages[1].panels = {
      {kTop, {{400, 340, 60}}, {{960, 310, 120, 200, "先生、教室の鍵を知りませんか？"}}},
      {kMidR, {{850, 930, 55}}, {{1030, 860, 110, 190, "かぎは昨日ここに置いたはず…"}}},
      {kMidL, {{230, 930, 55}}, {{430, 860, 120, 190, "探すしかなか"}}},
      {kBottom, {{700, 1420, 60}}, {{1010, 1420, 110, 180, "手分けしよう！"}, {330, 1420, 100, 170, "任せて"}}},
  };
  pages[2].panels = {
      {kTop, {{350, 330, 60}}, {{960, 300, 110, 190, "もしかして…"}}},
      {kMidR, {{880, 920, 55}}, {{1030, 860, 110, 180, "図書室かも！"}}},
      {kMidL, {{220, 930, 55}}, {{440, 860, 115, 185, "走らないで！"}}},
      {kBottom, {{600, 1430, 60}}, {{1020, 1420, 110, 170, "――図書室。", Kind::Box}}},
  };
  // Page 4: the digits of the time are swapped (panel 1).
  pages[3].panels = {
      {kTop, {{330, 330, 60}}, {{960, 310, 125, 200, "あった！\n21時までに返さなきゃ"}}},
      {kMidR, {{860, 930, 55}}, {{1030, 860, 110, 180, "よかったね"}}},
      {kMidL, {{220, 930, 55}}, {{440, 860, 110, 180, "ありがとう"}}},
      {kBottom, {{500, 1430, 60}, {800, 1430, 60}}, {{1050, 1420, 100, 170, "急ごう"}}},
  };
  pages[4].panels = {
      {kTop, {{380, 330, 60}}, {{960, 310, 115, 190, "ふう、間に合った"}}},
      {kMidR, {{860, 930, 55}}, {{1030, 860, 110, 180, "――放課後。", Kind::Box}}},
      {kMidL, {{220, 930, 55}}, {{440, 860, 110, 180, "また明日ね！"}}},
      {kBottom, {{700, 1430, 60}}, {{1020, 1420, 105, 170, "うん、また明日"}}},
  };
  return pages;
}

// The correct lines, panel by panel; `bubble_type` as the page generator wrote it.
constexpr const char* kScript = R"(# The correct lines of the sample comic, panel by panel in reading order.
pages:
  - page: 1
    panels:
      - panel_id: 1
        dialogue:
          - {speaker: アサコ, text: "おはよう！\n今日は早いね", bubble_type: Normal}
          - {speaker: ユウ, text: うん、日直なんだ, bubble_type: Normal}
      - panel_id: 2
        dialogue:
          - {speaker: ナレーション, text: ――その日、事件は起きた。, bubble_type: Narration}
      - panel_id: 3
        dialogue:
          - {speaker: ユウ, text: "えっ、*鍵*がない!?", bubble_type: Shout}
      - panel_id: 4
        dialogue:
          - {speaker: アサコ, text: "職員室に\n聞いてみよう", bubble_type: Normal}
  - page: 2
    panels:
      - panel_id: 1
        dialogue:
          - {speaker: ユウ, text: 先生、教室の鍵を知りませんか？, bubble_type: Normal}
      - panel_id: 2
        dialogue:
          - {speaker: 先生, text: 鍵は昨日ここに置いたはず…, bubble_type: Offscreen}
      - panel_id: 3
        dialogue:
          - {speaker: ユウ, text: 探すしかないか, bubble_type: Thought}
      - panel_id: 4
        dialogue:
          - {speaker: アサコ, text: 手分けしよう！, bubble_type: Normal}
          - {speaker: ユウ, text: 任せて, bubble_type: Normal}
  - page: 3
    panels:
      - panel_id: 1
        dialogue:
          - {speaker: ユウ, text: もしかして…, bubble_type: Thought}
      - panel_id: 2
        dialogue:
          - {speaker: アサコ, text: 図書室かも！, bubble_type: Normal}
      - panel_id: 3
        dialogue:
          - {speaker: 先生, text: 走らないで！, bubble_type: Shout}
      - panel_id: 4
        dialogue:
          - {speaker: ナレーション, text: ――図書室。, bubble_type: Narration}
  - page: 4
    panels:
      - panel_id: 1
        dialogue:
          - {speaker: ユウ, text: "あった！\n12時までに返さなきゃ", bubble_type: Shout}
      - panel_id: 2
        dialogue:
          - {speaker: アサコ, text: よかったね, bubble_type: Normal}
      - panel_id: 3
        dialogue:
          - {speaker: ユウ, text: ありがとう, bubble_type: Normal}
      - panel_id: 4
        dialogue:
          - {speaker: アサコ, text: 急ごう, bubble_type: Normal}
  - page: 5
    panels:
      - panel_id: 1
        dialogue:
          - {speaker: ユウ, text: ふう、間に合った, bubble_type: Normal}
      - panel_id: 2
        dialogue:
          - {speaker: ナレーション, text: ――放課後。, bubble_type: Narration}
      - panel_id: 3
        dialogue:
          - {speaker: アサコ, text: また明日ね！, bubble_type: Normal}
      - panel_id: 4
        dialogue:
          - {speaker: ユウ, text: うん、また明日, bubble_type: Normal}
)";

nlohmann::ordered_json repair_list() {
  using J = nlohmann::ordered_json;
  J targets = J::array();
  targets.push_back({{"page", 2},
                     {"verdict", "regen"},
                     {"label", "誤字"},
                     {"issues", {"コマ2: 「鍵」がひらがなの「かぎ」になっている", "コマ3: 「探すしかないか」の「い」が抜けている"}},
                     {"panels", {2, 3}}});
  targets.push_back({{"page", 4},
                     {"verdict", "minor"},
                     {"label", "数字"},
                     {"issues", {"コマ1: 時刻が「12時」ではなく「21時」になっている"}},
                     {"panels", {1}}});
  return J{{"targets", targets}};
}

velmora::Lettering lettering(const std::string& text, const std::string& font) {
  velmora::Lettering l;
  l.text = text;
  l.font_path = font;
  return l;
}

// A text record for the bubble clicked at (x, y), made as a click in the
// fixing mode makes it: the interior, the text box inside it, the paper colour.
nlohmann::ordered_json text_fix(const raster::RgbImage& page, double x, double y, const std::string& text,
                                const std::string& font) {
  typeset::BubblePick pick = typeset::bubble_mask_at(page, x, y);
  if (!pick.mask) throw std::runtime_error("sample page 3: no bubble at the click (" + pick.reason + ")");
  const raster::Bounds& b = pick.bounds;
  raster::Mask sub(b.width(), b.height());
  for (int row = b.y0; row < b.y1; ++row)
    for (int col = b.x0; col < b.x1; ++col) sub.set(col - b.x0, row - b.y0, pick.mask->get(col, row));
  const typeset::InscribedRect r = typeset::text_box_from_mask(sub);
  return velmora::make_text_record(velmora::SEL_MASK, {b.x0 + r.left, b.y0 + r.top, r.width, r.height},
                                   typeset::auto_fill_color(page, &*pick.mask), velmora::encode_mask(*pick.mask),
                                   lettering(text, font));
}

// A thought bubble placed in the bottom panel, its tail at the figure.
nlohmann::ordered_json thought_bubble(const std::string& text, const std::string& font) {
  velmora::ShapeControls c;
  c.shape = "thought";
  c.line_width = 2;
  c.tail_width = 26;
  c.tail_style = "bubbles";
  c.adjustment = shapes::LOBE_RATIO;
  return velmora::make_bubble_record({150, 1240, 320, 220}, std::array<int, 2>{560, 1380}, 424242, {255, 255, 255},
                                     {20, 20, 20}, lettering(text, font), velmora::make_shape_params(c, {}),
                                     velmora::text_layout_record({1.05, 1.05, 0, 0}));
}

// Page 3 as its first save leaves it: the page moved to 旧版/P003_old.jpg, the
// records beside the page, and the page written again from their replay.
void edit_page_3(const std::filesystem::path& dir, const std::string& font) {
  const std::filesystem::path page = dir / "P003.jpg";
  const std::filesystem::path archive = dir / velmora::ARCHIVE_DIRNAME;
  const raster::RgbImage base = raster::read_image(page.string());
  velmora::EditList edits;
  edits.push_back(velmora::make_record(text_fix(base, 440, 860, "*走らないで*！", font)));
  edits.push_back(velmora::make_record(thought_bubble("静かに\nしないと…", font)));
  velmora::Replayer replayer;
  raster::RgbImage edited;
  velmora::ReplayDefaults defaults;
  defaults.font_path = font;
  auto failures = replayer.replay(base, edits, std::nullopt, defaults, edited);
  if (!failures.empty()) throw std::runtime_error("sample page 3: " + failures.front().error);
  std::filesystem::create_directories(archive);
  std::filesystem::rename(page, archive / "P003_old.jpg");
  velmora::write_page_image(page.string(), edited);
  raster::write_file_atomic((dir / "P003.edits.json").string(), velmora::record_file_text("P003.jpg", edits));
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::path(argc > 1 ? argv[1] : "samples") / "editor";
  try {
    const std::string font = typeset::find_font();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<Page> pages = comic();
    for (size_t i = 0; i < pages.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "P%03zu.jpg", i + 1);
      draw_page(pages[i], font, dir / name);
    }
    edit_page_3(dir, font);
    raster::write_file_atomic((dir / "script.yaml").string(), std::string(kScript));
    raster::write_file_atomic((dir / "repair_list.json").string(), repair_list().dump(1, ' ', false));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_editor: %s\n", e.what());
    return 1;
  }
  std::printf("make_editor: wrote %s (P001.jpg .. P005.jpg, script.yaml, repair_list.json; P003 edited once)\n", dir.string().c_str());
  return 0;
}
