// Writes <samples folder>/magenta/: pages P001.jpg ... whose empty bubbles are
// flood-filled with magenta, as a page generator leaves them for the batch
// command, and their script.yaml. The bubbles have a dark outline with an
// antialiased pink fringe between it and the magenta; they stand side by side
// and stacked, and a small magenta speck (under 900 pixels) sits in a panel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/codecs.h"
#include "raster/draw.h"
#include "raster/file_io.h"

namespace {

constexpr int kPageW = 1240, kPageH = 1754;  // A4 at 150 dpi
constexpr raster::Rgb kPaper{252, 252, 250}, kInk{24, 24, 28}, kMagenta{255, 0, 255};

struct Bubble {
  double cx, cy, rx, ry;
  bool box = false;  // a narration box instead of an ellipse
};

struct Page {
  std::vector<raster::BoxI> panels;
  std::vector<Bubble> bubbles;
  std::vector<raster::BoxI> specks;  // small magenta ellipses without outline
};

raster::Rgb mix(raster::Rgb a, raster::Rgb b, double t) {
  auto m = [t](int x, int y) { return static_cast<uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0))); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Signed distance in pixels from the bubble's edge (negative inside), near enough for shading.
double edge_distance(const Bubble& b, double x, double y) {
  const double dx = x - b.cx, dy = y - b.cy;
  if (b.box) return std::max(std::abs(dx) - b.rx, std::abs(dy) - b.ry);
  const double q = std::sqrt(dx * dx / (b.rx * b.rx) + dy * dy / (b.ry * b.ry));
  if (q == 0) return -std::min(b.rx, b.ry);
  const double c = dx / (q * b.rx), s = dy / (q * b.ry);  // direction on the unit circle
  const double r_dir = std::sqrt(c * c * b.rx * b.rx + s * s * b.ry * b.ry);
  return (q - 1) * r_dir;
}

// Magenta inside, a 3-pixel fringe fading towards the paper, then a dark
// outline 4 pixels wide whose edges are antialiased on both sides.
void draw_bubble(raster::RgbImage& img, const Bubble& b) {
  const double outline = 4, fringe = 3;
  const int x0 = std::max(0, static_cast<int>(b.cx - b.rx - 3)), x1 = std::min(img.width() - 1, static_cast<int>(b.cx + b.rx + 3));
  const int y0 = std::max(0, static_cast<int>(b.cy - b.ry - 3)), y1 = std::min(img.height() - 1, static_cast<int>(b.cy + b.ry + 3));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double d = edge_distance(b, x + 0.5, y + 0.5);
      if (d > 1.5) continue;
      uint8_t* p = img.at(x, y);
      raster::Rgb under{p[0], p[1], p[2]};
      if (d < -outline) under = mix(kMagenta, {236, 228, 236}, (d + outline + fringe) / fringe);
      const double cover = std::clamp(outline / 2 + 0.5 - std::abs(d + outline / 2), 0.0, 1.0);
      const raster::Rgb c = mix(under, kInk, cover);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
}

void draw_page(const Page& pg, const std::filesystem::path& path) {
  raster::RgbImage img(kPageW, kPageH);
  raster::fill_rect(img, 0, 0, kPageW - 1, kPageH - 1, {kPaper.r, kPaper.g, kPaper.b});
  for (const raster::BoxI& p : pg.panels) {
    // Light hatching stands in for the art; the panel border is dark.
    for (int k = p.x; k < p.x + p.w + p.h; k += 23)
      for (int t = 0; t < p.h; ++t) {
        const int x = k - t, y = p.y + t;
        if (x >= p.x && x < p.x + p.w) raster::fill_rect(img, x, y, x, y, {196, 198, 204});
      }
    raster::draw_rect_outline(img, p.x, p.y, p.x + p.w - 1, p.y + p.h - 1, 6, {kInk.r, kInk.g, kInk.b});
  }
  for (const Bubble& b : pg.bubbles) draw_bubble(img, b);
  for (const raster::BoxI& s : pg.specks)
    raster::fill_ellipse(img, s.x + s.w / 2.0, s.y + s.h / 2.0, s.w / 2.0, s.h / 2.0, {255, 0, 255});
  raster::write_jpeg(path.string(), img, 95);
}

constexpr const char* kScript = R"(# Lines of the magenta sample pages, panel by panel in reading order.
pages:
  - page: 1
    panels:
      - panel_id: 1
        dialogue:
          - speaker: ハル
            text: おはよう！今日はいい天気だね。
          - speaker: ミナ
            text: そうだね、散歩にでも行こうか？
      - panel_id: 2
        dialogue:
          - speaker: ハル
            text: 待って、12時までには戻らないと…
  - page: 2
    panels:
      - panel_id: 1
        dialogue:
          - speaker: ミナ
            text: これが*本当*の力だ！
          - speaker: ハル
            text: うそ…
      - panel_id: 2
        dialogue:
          - speaker: ミナ
            text: もう一度、最初からやり直そう。
          - speaker: ハル
            text: この小さな枠には長すぎるセリフなので入りきらないはずです。
  - page: 3
    panels:
      - panel_id: 1
        dialogue:
          - speaker: ハル
            text: ただいま〜
          - speaker: ミナ
            text: おかえりなさい。ごはんできてるよ。
      - panel_id: 2
        dialogue:
          - speaker: ハル
            text: やった！
)";

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::path(argc > 1 ? argv[1] : "samples") / "magenta";
  try {
    std::filesystem::create_directories(dir);
    const raster::BoxI top{60, 60, 1120, 760}, bottom{60, 860, 1120, 830};
    // Page 1: two bubbles side by side, one stacked below them, and a speck.
    draw_page({{top, bottom},
               {{860, 300, 170, 190}, {460, 310, 180, 180}, {760, 1180, 200, 190}},
               {{300, 1400, 18, 16}}},
              dir / "P001.jpg");
    // Page 2: a tall bubble with a small one beside its lower half, then a
    // narration box and a bubble too small for its line.
    draw_page({{top, bottom},
               {{900, 420, 150, 300}, {560, 600, 150, 110}, {850, 1150, 190, 120, true}, {300, 1450, 38, 30}},
               {}},
              dir / "P002.jpg");
    // Page 3: five bubbles for three lines.
    draw_page({{top, bottom},
               {{930, 280, 150, 170}, {600, 300, 170, 170}, {260, 330, 150, 150}, {850, 1200, 180, 180},
                {400, 1250, 160, 160}},
               {}},
              dir / "P003.jpg");
    raster::write_file_atomic((dir / "script.yaml").string(), std::string(kScript));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_magenta: %s\n", e.what());
    return 1;
  }
  std::printf("make_magenta: wrote %s (P001.jpg .. P003.jpg, script.yaml)\n", dir.string().c_str());
  return 0;
}
