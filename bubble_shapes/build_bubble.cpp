#include "bubble_shapes/build_bubble.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "bubble_shapes/bubble_text_box.h"
#include "bubble_shapes/tails.h"
#include "raster/compose.h"
#include "raster/distance_band.h"
#include "raster/reduce.h"

namespace shapes {
namespace {

constexpr double kMaxCoordinate = 268435456.0;  // 2^28 page pixels

double checked(double v, const char* what) {
  if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
    throw std::invalid_argument(std::string("フキダシの値が不正です: ") + what);
  return v;
}

long long rounded(double v, const char* what) { return static_cast<long long>(std::nearbyint(checked(v, what))); }

[[noreturn]] void too_large(long long w, long long h) {
  throw std::length_error("フキダシの作業領域が大きすぎます: " + std::to_string(w) + "×" + std::to_string(h));
}

long long floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The bubble's main layer straight from its masks, without materialising the
// supersampled RGBA layer: per ss x ss block, n set pixels of which m are
// outline give alpha 255 n / ss^2 and colour (m line + (n - m) fill) / n
// (exact means, halves to even), which is the alpha-weighted box mean of the
// layer whose pixels are line colour (alpha 0) outside the mask, line colour
// on the outline and fill colour elsewhere inside.
// Calls emit(ox, oy, px) for every block (ox, oy) of local columns ox0..ox1-1
// and rows oy0..oy1-1 that holds any set pixel, px being its RGBA.
template <class Emit>
void reduce_layer(const BuiltBubble& b, raster::Rgb fill, raster::Rgb line, int ox0, int ox1, int oy0, int oy1,
                  Emit&& emit) {
  const int ss = b.ss;
  const unsigned n2 = static_cast<unsigned>(ss) * static_cast<unsigned>(ss);
  const uint8_t fc[3] = {fill.r, fill.g, fill.b}, lc[3] = {line.r, line.g, line.b};
  auto block_pixel = [&](unsigned n, unsigned m, uint8_t* px) {
    px[3] = static_cast<uint8_t>(raster::div_round_half_even(255ull * n, n2));
    for (int c = 0; c < 3; ++c)
      px[c] = static_cast<uint8_t>(raster::div_round_half_even(
          static_cast<uint64_t>(m) * lc[c] + static_cast<uint64_t>(n - m) * fc[c], n));
  };
  // Every (n, m) pair of a block, looked up rather than divided per pixel.
  const bool use_table = n2 <= 64;
  std::vector<std::array<uint8_t, 4>> table;
  if (use_table) {
    table.resize((n2 + 1) * (n2 + 1));
    for (unsigned n = 1; n <= n2; ++n)
      for (unsigned m = 0; m <= n; ++m) block_pixel(n, m, table[n * (n2 + 1) + m].data());
  }

  const int cx0 = ox0 * ss, cx1 = ox1 * ss;
  std::vector<uint16_t> set_sum(static_cast<size_t>(cx1 - cx0)), line_sum(set_sum.size());
  for (int oy = oy0; oy < oy1; ++oy) {
    uint16_t* __restrict ssum = set_sum.data();
    uint16_t* __restrict lsum = line_sum.data();
    const int n = cx1 - cx0;
    std::fill(set_sum.begin(), set_sum.end(), 0);
    std::fill(line_sum.begin(), line_sum.end(), 0);
    for (int r = 0; r < ss; ++r) {
      const uint8_t* __restrict mr = b.mask_ss.row(oy * ss + r) + cx0;
      const uint8_t* __restrict lr = b.outline_ss.row(oy * ss + r) + cx0;
      // Any non-zero byte counts as set, and outline only where the mask is
      // set, so that a bubble whose masks were filled in by hand never counts
      // past its block.
      for (int i = 0; i < n; ++i) {
        const unsigned in = mr[i] != 0;
        ssum[i] = static_cast<uint16_t>(ssum[i] + in);
        lsum[i] = static_cast<uint16_t>(lsum[i] + (in & (lr[i] != 0)));
      }
    }
    for (int ox = ox0; ox < ox1; ++ox) {
      const int i = (ox - ox0) * ss;
      unsigned ns = 0, nl = 0;
      for (int k = 0; k < ss; ++k) {
        ns += ssum[i + k];
        nl += lsum[i + k];
      }
      if (ns == 0) continue;
      uint8_t px[4];
      if (use_table) {
        std::copy_n(table[ns * (n2 + 1) + nl].data(), 4, px);
      } else {
        block_pixel(ns, nl, px);
      }
      emit(ox, oy, px);
    }
  }
}

void composite_layer(raster::RgbImage& canvas, const BuiltBubble& b, raster::Rgb fill, raster::Rgb line) {
  const int rw = b.size.w, rh = b.size.h;
  const int ox0 = std::max(0, -b.origin.x), ox1 = std::min(rw, canvas.width() - b.origin.x);
  const int oy0 = std::max(0, -b.origin.y), oy1 = std::min(rh, canvas.height() - b.origin.y);
  if (ox1 <= ox0 || oy1 <= oy0) return;
  reduce_layer(b, fill, line, ox0, ox1, oy0, oy1, [&](int ox, int oy, const uint8_t* px) {
    uint8_t* d = canvas.at(b.origin.x + ox, b.origin.y + oy);
    const unsigned a = px[3];
    if (a == 255) {
      d[0] = px[0];
      d[1] = px[1];
      d[2] = px[2];
    } else if (a != 0) {
      const unsigned na = 255u - a;
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((d[c] * na + px[c] * a + 127u) / 255u);
    }
  });
}

// The circles of a "bubbles" tail: drawn disc by disc into a layer covering
// only the blocks they touch (the rest of the full layer would be transparent
// and change nothing), then reduced and composited like the main layer.
// The reduced layer of the tail's circles and where its top-left corner goes
// on the page; false when there is nothing to draw.
bool circles_layer(const BuiltBubble& b, raster::Rgb fill, raster::Rgb line, raster::RgbaImage& out, PointI& at) {
  const std::vector<Circle>& circles = *b.tail_circles;
  const int ss = b.ss;
  double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
  for (const Circle& c : circles) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.r)) continue;
    minx = std::min(minx, c.x - c.r);
    miny = std::min(miny, c.y - c.r);
    maxx = std::max(maxx, c.x + c.r);
    maxy = std::max(maxy, c.y + c.r);
  }
  if (!(maxx >= minx) || !(maxy >= miny)) return false;
  const double lim = static_cast<double>(kMaxCanvasSide) * 4;
  auto block = [&](double v, int n) {
    return static_cast<int>(std::clamp<long long>(floor_div(static_cast<long long>(std::floor(std::clamp(v, -lim, lim))), ss), 0, n));
  };
  const int bx0 = block(minx, b.size.w), bx1 = std::min(b.size.w, block(maxx, b.size.w) + 1);
  const int by0 = block(miny, b.size.h), by1 = std::min(b.size.h, block(maxy, b.size.h) + 1);
  if (bx1 <= bx0 || by1 <= by0) return false;
  raster::RgbaImage layer((bx1 - bx0) * ss, (by1 - by0) * ss);
  const double offx = static_cast<double>(bx0) * ss, offy = static_cast<double>(by0) * ss;
  const double width = std::max(1, b.lw_ss);
  for (const Circle& c : circles) {
    raster::fill_ellipse(layer, c.x - offx, c.y - offy, c.r, c.r, {fill.r, fill.g, fill.b, 255});
    raster::stroke_ellipse_inside(layer, c.x - offx, c.y - offy, c.r, c.r, width, {line.r, line.g, line.b, 255});
  }
  out = ss > 1 ? raster::reduce_box_alpha_weighted(layer, ss) : std::move(layer);
  at = {b.origin.x + bx0, b.origin.y + by0};
  return true;
}

void composite_circles(raster::RgbImage& canvas, const BuiltBubble& b, raster::Rgb fill, raster::Rgb line) {
  raster::RgbaImage layer;
  PointI at;
  if (circles_layer(b, fill, line, layer, at)) raster::paste_rgba(canvas, layer, at.x, at.y);
}

}  // namespace

BuiltBubble build_bubble(const BoxD& box, std::string_view shape, std::optional<raster::PointD> tail,
                         const BubbleOptions& o) {
  return rebuild_bubble(BuiltBubble{}, box, shape, tail, o);
}

BuiltBubble rebuild_bubble(BuiltBubble&& recycled, const BoxD& box, std::string_view shape,
                           std::optional<raster::PointD> tail, const BubbleOptions& o) {
  if (!is_shape(shape)) throw UnknownShapeError(shape);
  const long long x = rounded(box.x, "x"), y = rounded(box.y, "y");
  const long long w = std::max(4LL, rounded(box.w, "w")), h = std::max(4LL, rounded(box.h, "h"));
  const long long ss = std::max(1, o.ss);
  const long long lw = std::max(1LL, rounded(o.line_width, "line_width"));
  const double tail_width = checked(o.tail_width, "tail_width");
  const BodyParams& bp = o.body;
  checked(bp.lobe_size, "lobe_size");
  checked(bp.spike_depth, "spike_depth");
  checked(bp.corner_ratio, "corner_ratio");
  checked(bp.oval_power, "oval_power");

  const double lobe_margin = std::floor(static_cast<double>(std::min(w, h)) * std::max(bp.lobe_size, LOBE_RATIO) * 0.45);
  const long long m = lw + 8 + static_cast<long long>(checked(lobe_margin, "lobe_size"));

  long long x0 = x, y0 = y, x1 = x + w, y1 = y + h;
  if (tail) {
    const long long tx = rounded(tail->x, "tail"), ty = rounded(tail->y, "tail");
    x0 = std::min(x0, tx);
    y0 = std::min(y0, ty);
    x1 = std::max(x1, tx + 1);
    y1 = std::max(y1, ty + 1);
  }
  x0 -= m;
  y0 -= m;
  x1 += m;
  y1 += m;
  if (o.canvas_size) {
    x0 = std::max(0LL, x0);
    y0 = std::max(0LL, y0);
    x1 = std::min<long long>(o.canvas_size->w, x1);
    y1 = std::min<long long>(o.canvas_size->h, y1);
  }
  const long long rw = std::max(1LL, x1 - x0), rh = std::max(1LL, y1 - y0);
  if (ss > kMaxCanvasSide || rw * ss > kMaxCanvasSide || rh * ss > kMaxCanvasSide ||
      rw * ss * rh * ss > kMaxCanvasPixels)
    too_large(rw * ss, rh * ss);
  // The body box may reach far past a clipped canvas; it must still fit an int.
  if ((std::llabs(x - x0) + w) * ss > INT_MAX / 2 || (std::llabs(y - y0) + h) * ss > INT_MAX / 2 || lw * ss > INT_MAX / 2)
    too_large(w * ss, h * ss);

  const raster::BoxI lbox{static_cast<int>((x - x0) * ss), static_cast<int>((y - y0) * ss),
                          static_cast<int>(w * ss), static_cast<int>(h * ss)};
  const int S = static_cast<int>(ss);

  BuiltBubble b = std::move(recycled);
  b.origin = {static_cast<int>(x0), static_cast<int>(y0)};
  b.size = {static_cast<int>(rw), static_cast<int>(rh)};
  b.ss = S;
  b.box = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
  b.shape = std::string(shape);
  b.lw_ss = static_cast<int>(lw * ss);
  b.tail_circles.reset();

  // The fills are binary, so drawing 1 into a mask is the 8-bit canvas
  // thresholded at 127.
  raster::Mask& canvas = b.mask_ss;
  canvas.reset(static_cast<int>(rw * ss), static_cast<int>(rh * ss));
  _draw_body(canvas, lbox, shape, bp, 1);

  b.body.reset(b.size.w, b.size.h);
  for (int py = 0; py < b.size.h; ++py) {
    const uint8_t* __restrict src = canvas.row(py * S);
    uint8_t* __restrict dst = b.body.row(py);
    for (int px = 0; px < b.size.w; ++px) dst[px] = src[static_cast<size_t>(px) * S];
  }

  if (tail) {
    std::string_view style = o.tail_style;
    if (style.empty()) {
      const std::string_view* d = DEFAULT_TAIL_STYLE.find(shape);
      style = d ? *d : std::string_view("triangle");
    }
    const raster::PointD tip{(tail->x - static_cast<double>(x0)) * static_cast<double>(ss),
                             (tail->y - static_cast<double>(y0)) * static_cast<double>(ss)};
    const double width = tail_width * static_cast<double>(ss);
    if (style == "bubbles") {
      b.tail_circles = _bubble_tail_circles(canvas, lbox, tip, width);
    } else {
      // The axis is found on the body before the triangle joins it.
      _draw_triangle_tail(canvas, canvas, lbox, tip, shape, width, 1);
    }
  }

  raster::inner_band(canvas, b.lw_ss, b.outline_ss);
  return b;
}

void paste_bubble(raster::RgbImage& canvas, const BuiltBubble& b, raster::Rgb fill, raster::Rgb line) {
  if (b.ss < 1 || b.size.w < 1 || b.size.h < 1 || b.mask_ss.width() != b.size.w * b.ss ||
      b.mask_ss.height() != b.size.h * b.ss || b.outline_ss.width() != b.mask_ss.width() ||
      b.outline_ss.height() != b.mask_ss.height())
    throw std::invalid_argument("フキダシのマスクの大きさが合いません");
  composite_layer(canvas, b, fill, line);
  if (b.tail_circles && !b.tail_circles->empty()) composite_circles(canvas, b, fill, line);
}

void make_layers(const BuiltBubble& b, raster::Rgb fill, raster::Rgb line, BubbleLayers& out) {
  out.main_at = b.origin;
  out.main.reset(std::max(0, b.size.w), std::max(0, b.size.h), 0);  // transparent, the storage kept
  if (b.size.w >= 1 && b.size.h >= 1 && b.ss >= 1 && b.mask_ss.width() == b.size.w * b.ss &&
      b.mask_ss.height() == b.size.h * b.ss && b.outline_ss.width() == b.mask_ss.width() &&
      b.outline_ss.height() == b.mask_ss.height())
    reduce_layer(b, fill, line, 0, b.size.w, 0, b.size.h,
                 [&](int ox, int oy, const uint8_t* px) { std::copy_n(px, 4, out.main.at(ox, oy)); });
  else
    throw std::invalid_argument("フキダシのマスクの大きさが合いません");
  out.circles.reset(0, 0);
  if (b.tail_circles && !b.tail_circles->empty()) circles_layer(b, fill, line, out.circles, out.circles_at);
}

void paste_layers(raster::RgbImage& canvas, const BubbleLayers& layers) {
  raster::paste_rgba(canvas, layers.main, layers.main_at.x, layers.main_at.y);
  if (!layers.circles.empty()) raster::paste_rgba(canvas, layers.circles, layers.circles_at.x, layers.circles_at.y);
}

raster::PlacedLayer bubble_layer(const BuiltBubble& built, raster::Rgb fill, raster::Rgb line) {
  BubbleLayers layers;
  make_layers(built, fill, line, layers);
  raster::PlacedLayer out{layers.main_at.x, layers.main_at.y, std::move(layers.main)};
  raster::stack_over(out, raster::PlacedLayer{layers.circles_at.x, layers.circles_at.y, std::move(layers.circles)});
  raster::crop_to_content(out);
  return out;
}

raster::BoxI draw_bubble(raster::RgbImage& canvas, const BoxD& box, std::string_view shape,
                         std::optional<raster::PointD> tail, const BubbleOptions& options, raster::Rgb fill,
                         raster::Rgb line, const TextPlacement& text, const BuiltBubble* built) {
  std::optional<BuiltBubble> own;
  if (!built) {
    BubbleOptions o = options;
    o.canvas_size = SizeI{canvas.width(), canvas.height()};
    own = build_bubble(box, shape, tail, o);
    built = &*own;
  }
  paste_bubble(canvas, *built, fill, line);
  return adjust_text_box(text_box(*built, text.inset_ratio), text.text_scale, text.text_dx, text.text_dy);
}

}  // namespace shapes
