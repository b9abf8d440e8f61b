// Writes <samples folder>/bubbles.png: every bubble shape without a tail, with
// a triangle tail and with a circle tail, each lettered in its text box, over
// a ruled background so that the fill, the outline and the antialiased rim show.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "sample_font.h"
#include "bubble_shapes/bubble_text_box.h"
#include "bubble_shapes/build_bubble.h"
#include "raster/codecs.h"
#include "raster/draw.h"
#include "typeset_bubbles/draw_text.h"

namespace {

constexpr int kCellW = 440, kCellH = 330;
constexpr const char* kLines[] = {"普通のフキダシです", "楕円のフキダシです", "雲の形で考えごと",
                                  "叫び！トゲトゲ！！", "ナレーション枠"};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "samples";
  const std::string font = samples::pick_font();
  const int cols = 3, rows = static_cast<int>(shapes::SHAPES.size());
  raster::RgbImage page(cols * kCellW, rows * kCellH, 246);
  // Ruled paper: the bubbles' fill must cover these lines completely.
  for (int y = 0; y < page.height(); y += 12) raster::fill_rect(page, 0, y, page.width() - 1, y, {205, 210, 222});
  for (int x = 0; x < page.width(); x += 12) raster::fill_rect(page, x, 0, x, page.height() - 1, {225, 215, 205});

  try {
    for (int r = 0; r < rows; ++r) {
      const std::string_view shape = shapes::SHAPES[static_cast<size_t>(r)];
      for (int c = 0; c < cols; ++c) {
        const double ox = c * kCellW, oy = r * kCellH;
        const shapes::BoxD box{ox + 120, oy + 30, 280, 200};
        std::optional<raster::PointD> tip;
        shapes::BubbleOptions opt;
        opt.body.seed = 1000 * r + c + 7;
        if (c == 1) {
          tip = raster::PointD{ox + 40, oy + 310};
          opt.tail_style = "triangle";
        } else if (c == 2) {
          tip = raster::PointD{ox + 70, oy + 300};
          opt.tail_style = "bubbles";
          opt.tail_width = 36;
        }
        const raster::Rgb fill = shape == "narration" ? raster::Rgb{255, 252, 225} : raster::Rgb{255, 255, 255};
        const raster::BoxI tb = shapes::draw_bubble(page, box, shape, tip, opt, fill, {20, 20, 20});
        typeset::draw_text_in_box(page, {double(tb.x), double(tb.y), double(tb.w), double(tb.h)},
                                  kLines[r], typeset::font_style(font));
      }
    }
    const std::filesystem::path out = dir / "bubbles.png";
    raster::write_png(out.string(), page);
    std::printf("wrote %s\n", out.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_bubbles: %s\n", e.what());
    return 1;
  }
  return 0;
}
