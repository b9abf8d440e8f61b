#include "typeset_bubbles/magenta_bubbles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "raster/rgb_split_ssse3.h"
#include "typeset_bubbles/region_text_box.h"
#include "typeset_bubbles/worker_pool.h"

namespace typeset {
namespace {

// Run tracking along one row: pixels are fed in order, 16 at a time as a
// bit set (bit i = pixel x + i) or one by one.
class RowRuns {
 public:
  explicit RowRuns(RunMaskBuilder& b) : b_(b) {}
  void block16(int x, unsigned bits) {
    if (bits == 0) {
      close(x);
    } else if (bits == 0xFFFF) {
      open(x);
    } else {
      for (int i = 0; i < 16; ++i) pixel(x + i, (bits >> i) & 1);
    }
  }
  void pixel(int x, bool on) { on ? open(x) : close(x); }
  void end_row(int w) {
    close(w);
    b_.end_row();
  }

 private:
  void open(int x) {
    if (start_ < 0) start_ = x;
  }
  void close(int x) {
    if (start_ >= 0) b_.add(start_, x);
    start_ = -1;
  }
  RunMaskBuilder& b_;
  int start_ = -1;
};

bool strict_px(const uint8_t* p) { return is_strict_magenta(p[0], p[1], p[2]); }

#ifdef RASTER_HAVE_SSSE3
// Sixteen pixels a step: the three channels are pulled apart with byte
// shuffles and tested in unsigned bytes. min(R, B) > 165 holds exactly when
// both are; with G < 120, G + 70 does not wrap, so min(R, B) > G + 70 is the
// signed test min(R, B) - G > 70.
__attribute__((target("ssse3"))) void strict_rows_ssse3(const raster::RgbImage& img, RunMaskBuilder& b) {
  const int w = img.width(), h = img.height();
  const __m128i k165 = _mm_set1_epi8(static_cast<char>(165)), k120 = _mm_set1_epi8(120);
  const __m128i k70 = _mm_set1_epi8(70), zero = _mm_setzero_si128();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = img.row(y);
    RowRuns runs(b);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      __m128i r, g, bl;
      raster::split_rgb16(row + 3 * x, r, g, bl);
      const __m128i m = _mm_min_epu8(r, bl);
      const __m128i fail = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(m, k165), zero), _mm_cmpeq_epi8(_mm_subs_epu8(k120, g), zero)),
          _mm_cmpeq_epi8(_mm_subs_epu8(m, _mm_add_epi8(g, k70)), zero));
      runs.block16(x, ~static_cast<unsigned>(_mm_movemask_epi8(fail)) & 0xFFFFu);
    }
    for (; x < w; ++x) runs.pixel(x, strict_px(row + 3 * x));
    runs.end_row(w);
  }
}
#endif

// Indices of the runs of each label, in scan order: the runs of label k are
// order[offset[k - 1]] .. order[offset[k] - 1].
struct Groups {
  std::vector<int> offset, order;
};
Groups group_runs(const RunLabels& lab) {
  Groups g;
  g.offset.assign(static_cast<size_t>(lab.count) + 1, 0);
  for (int l : lab.labels) ++g.offset[static_cast<size_t>(l)];
  for (size_t k = 1; k < g.offset.size(); ++k) g.offset[k] += g.offset[k - 1];
  g.order.resize(lab.labels.size());
  std::vector<int> next(g.offset.begin(), g.offset.end() - 1);
  for (size_t i = 0; i < lab.labels.size(); ++i) g.order[static_cast<size_t>(next[static_cast<size_t>(lab.labels[i] - 1)]++)] = static_cast<int>(i);
  return g;
}

// The runs of `a` minus those of `b` (same size).
RunMask subtract_runs(const RunMask& a, const RunMask& b) {
  RunMaskBuilder out(a.width, a.height);
  for (int y = 0; y < a.height; ++y) {
    int j = b.row_begin(y);
    for (int i = a.row_begin(y); i < a.row_end(y); ++i) {
      int x = a.runs[static_cast<size_t>(i)].x0;
      const int end = a.runs[static_cast<size_t>(i)].x1;
      while (j < b.row_end(y) && b.runs[static_cast<size_t>(j)].x1 <= x) ++j;
      for (int k = j; k < b.row_end(y) && b.runs[static_cast<size_t>(k)].x0 < end; ++k) {
        out.add(x, b.runs[static_cast<size_t>(k)].x0);
        x = std::max(x, b.runs[static_cast<size_t>(k)].x1);
      }
      out.add(x, end);
    }
    out.end_row();
  }
  return out.take();
}

// Emits the runs of row y of a window row whose values are <= limit.
template <class Dist>
void row_runs_at_most(const Dist* row, int ww, int wx0, int y, Dist limit, std::vector<Run>& out) {
  int x = 0;
  while (x < ww) {
    if constexpr (sizeof(Dist) == 1) {
      // Whole words of unreached pixels are skipped at once.
      while (x + 8 <= ww) {
        uint64_t word;
        std::memcpy(&word, row + x, 8);
        if (word != ~uint64_t{0}) break;
        x += 8;
      }
    }
    while (x < ww && row[x] > limit) ++x;
    const int start = x;
    if (sizeof(Dist) == 1 && limit < 128) {
      // Words of bytes that are all <= limit (< 128): adding 127 - limit sets
      // no top bit in them. A carry out of a byte >= 128 can only make the
      // test fail, which the byte loop then settles.
      const uint64_t k = 0x0101010101010101ull * static_cast<uint64_t>(127 - limit), top = 0x8080808080808080ull;
      while (x + 8 <= ww) {
        uint64_t word;
        std::memcpy(&word, row + x, 8);
        if (((word + k) | word) & top) break;
        x += 8;
      }
    }
    while (x < ww && row[x] <= limit) ++x;
    if (x > start) out.push_back({y, wx0 + start, wx0 + x});
  }
}

// Growth of the erase area from one hole-filled magenta component, within the
// window of its box widened by `grow`. A pixel joins at step k when it is not
// dark and an 8-neighbour joined at step k - 1; so this is a breadth-first
// search through non-dark pixels, bounded at `grow` steps, and gives exactly
// what `grow` full dilations with the dark pixels removed after each give.
// Growth from separate components only unites, so they can grow apart.
// Magenta pixels are never dark (R + B > 330), so only the enclosed
// non-magenta pixels (`holes`) are tested.
template <class Dist, class DarkFn>
void grow_component(const RunMask& filled, const RunMask& holes, const int* idx, int n, int grow, DarkFn&& dark,
                    std::vector<Run>& out) {
  constexpr Dist kFree = std::numeric_limits<Dist>::max();  // not reached yet
  constexpr Dist kBlocked = kFree - 1;                      // dark, never joins
  constexpr Dist kDarkSource = kFree - 2;                   // dark pixel enclosed by magenta
  const std::vector<Run>& runs = filled.runs;
  const int img_w = filled.width, img_h = filled.height;
  auto run = [&](int i) -> const Run& { return runs[static_cast<size_t>(idx[i])]; };
  const int y0 = run(0).y, y1 = run(n - 1).y;
  // The component's runs of row y are run(row_at[y - y0]) .. run(row_at[y - y0 + 1] - 1).
  thread_local std::vector<int> row_at;
  row_at.assign(static_cast<size_t>(y1 - y0 + 2), n);
  int bx0 = run(0).x0, bx1 = run(0).x1;
  for (int i = n - 1; i >= 0; --i) {
    row_at[static_cast<size_t>(run(i).y - y0)] = i;
    bx0 = std::min(bx0, run(i).x0);
    bx1 = std::max(bx1, run(i).x1);
  }
  const int wx0 = std::max(0, bx0 - grow), wx1 = std::min(img_w, bx1 + grow);
  const int wy0 = std::max(0, y0 - grow), wy1 = std::min(img_h, y1 + 1 + grow);
  const int ww = wx1 - wx0, wh = wy1 - wy0;
  thread_local std::vector<Dist> scratch;
  const size_t area = static_cast<size_t>(ww) * static_cast<size_t>(wh);
  if (scratch.size() < area) scratch.resize(area);
  Dist* dist = scratch.data();
  std::fill(dist, dist + area, kFree);
  // Row y of the window; column x of the page is at index x - wx0.
  auto row_ptr = [&](int y) { return dist + static_cast<size_t>(y - wy0) * static_cast<size_t>(ww); };

  for (int i = 0; i < n; ++i) {
    const Run& r = run(i);
    Dist* row = row_ptr(r.y);
    std::fill(row + (r.x0 - wx0), row + (r.x1 - wx0), Dist(0));
    if (grow < 1) continue;
    for (int k = holes.row_begin(r.y); k < holes.row_end(r.y); ++k) {
      const Run& h = holes.runs[static_cast<size_t>(k)];
      if (h.x1 <= r.x0 || h.x0 >= r.x1) continue;
      for (int x = h.x0; x < h.x1; ++x)
        if (dark(x, r.y)) row[x - wx0] = kDarkSource;
    }
  }

  std::vector<std::pair<int, int>> cur, next;
  auto visit = [&](Dist* row, int x, int y, Dist level, std::vector<std::pair<int, int>>& into) {
    Dist& d = row[x - wx0];
    if (d != kFree) return;
    if (dark(x, y)) {
      d = kBlocked;
    } else {
      d = level;
      into.emplace_back(x, y);
    }
  };
  if (grow >= 1) {
    // Step 1 straight from the runs: the pixels beside each run that the
    // component does not cover, found by subtracting its runs on the rows
    // above and below, so the interior is never visited.
    for (int i = 0; i < n; ++i) {
      const Run& r = run(i);
      Dist* row = row_ptr(r.y);
      if (r.x0 > 0) visit(row, r.x0 - 1, r.y, 1, cur);
      if (r.x1 < img_w) visit(row, r.x1, r.y, 1, cur);
      const int a = std::max(0, r.x0 - 1), b = std::min(img_w, r.x1 + 1);
      for (int yy : {r.y - 1, r.y + 1}) {
        if (yy < 0 || yy >= img_h) continue;
        Dist* nrow = row_ptr(yy);
        int x = a;
        if (yy >= y0 && yy <= y1) {
          for (int k = row_at[static_cast<size_t>(yy - y0)]; k < row_at[static_cast<size_t>(yy - y0 + 1)]; ++k) {
            const Run& c = run(k);
            if (c.x1 <= x) continue;
            if (c.x0 >= b) break;
            for (; x < c.x0; ++x) visit(nrow, x, yy, 1, cur);
            x = std::max(x, c.x1);
          }
        }
        for (; x < b; ++x) visit(nrow, x, yy, 1, cur);
      }
    }
  }
  for (int level = 2; level <= grow && !cur.empty(); ++level) {
    next.clear();
    for (auto [x, y] : cur) {
      const int xa = std::max(wx0, x - 1), xb = std::min(wx1 - 1, x + 1);
      for (int yy = std::max(wy0, y - 1); yy <= std::min(wy1 - 1, y + 1); ++yy) {
        Dist* row = row_ptr(yy);
        for (int xx = xa; xx <= xb; ++xx) visit(row, xx, yy, static_cast<Dist>(level), next);
      }
    }
    cur.swap(next);
  }
  for (int y = wy0; y < wy1; ++y) row_runs_at_most<Dist>(row_ptr(y), ww, wx0, y, static_cast<Dist>(grow), out);
}

// The erase area of a (not yet hole-filled) magenta mask.
template <class DarkFn>
RunMask erase_area_runs(const RunMask& strict, int grow, DarkFn&& dark) {
  grow = std::max(0, grow);
  const RunMask filled = fill_holes_runs(strict);
  const RunMask holes = subtract_runs(filled, strict);
  const RunLabels lab = label_runs_4(filled);
  const Groups groups = group_runs(lab);
  std::vector<Run> out;
  out.reserve(filled.runs.size() * 2);
  for (int k = 0; k < lab.count; ++k) {
    const int* idx = groups.order.data() + groups.offset[static_cast<size_t>(k)];
    const int n = groups.offset[static_cast<size_t>(k) + 1] - groups.offset[static_cast<size_t>(k)];
    // Levels and three markers must fit the distance type.
    if (grow <= 250)
      grow_component<uint8_t>(filled, holes, idx, n, grow, dark, out);
    else
      grow_component<uint32_t>(filled, holes, idx, n, grow, dark, out);
  }
  std::sort(out.begin(), out.end(),
            [](const Run& a, const Run& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  RunMaskBuilder b(filled.width, filled.height);
  size_t i = 0;
  for (int y = 0; y < filled.height; ++y) {
    for (; i < out.size() && out[i].y == y; ++i) b.add(out[i].x0, out[i].x1);
    b.end_row();
  }
  return b.take();
}

}  // namespace

RunMask strict_magenta_runs(const raster::RgbImage& img) {
  RunMaskBuilder b(img.width(), img.height());
#ifdef RASTER_HAVE_SSSE3
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    strict_rows_ssse3(img, b);
    return b.take();
  }
#endif
  for (int y = 0; y < img.height(); ++y) {
    RowRuns runs(b);
    const uint8_t* row = img.row(y);
    for (int x = 0; x < img.width(); ++x) runs.pixel(x, strict_px(row + 3 * x));
    runs.end_row(img.width());
  }
  return b.take();
}

MagentaMasks magenta_masks(const raster::RgbImage& img_rgb) {
  const int w = img_rgb.width(), h = img_rgb.height();
  MagentaMasks m{raster::Mask(w, h), raster::Mask(w, h)};
  for (int y = 0; y < h; ++y) {
    const uint8_t* __restrict p = img_rgb.row(y);
    uint8_t* __restrict s = m.strict.row(y);
    uint8_t* __restrict d = m.dark.row(y);
    const int n = w;
    for (int x = 0; x < n; ++x) {
      const int r = p[3 * x], g = p[3 * x + 1], b = p[3 * x + 2];
      s[x] = static_cast<uint8_t>((r > 165) & (b > 165) & (g < 120) & ((r < b ? r : b) - g > 70));
      d[x] = static_cast<uint8_t>(r + g + b < 300);
    }
  }
  return m;
}

raster::Mask build_erase_mask(const raster::Mask& strict, const raster::Mask& dark, int grow) {
  if (strict.width() != dark.width() || strict.height() != dark.height())
    throw std::invalid_argument("build_erase_mask: the magenta and dark masks differ in size");
  const RunMask area =
      erase_area_runs(runs_from_mask(strict), grow, [&](int x, int y) { return dark.get(x, y); });
  return runs_to_mask(area);
}

void paint_runs(raster::RgbImage& img, const RunMask& area, raster::Rgb color) {
  for (const Run& r : area.runs) {
    uint8_t* p = img.at(r.x0, r.y);
    for (int x = r.x0; x < r.x1; ++x, p += 3) {
      p[0] = color.r;
      p[1] = color.g;
      p[2] = color.b;
    }
  }
}

RunDetection detect_bubbles_runs(const raster::RgbImage& img_rgb, int min_area, double close_ratio,
                                 double inset_ratio, unsigned threads) {
  RunDetection out;
  const RunMask strict = strict_magenta_runs(img_rgb);
  out.erase = erase_area_runs(strict, MAGENTA_GROW, [&](int x, int y) {
    const uint8_t* p = img_rgb.at(x, y);
    return is_dark(p[0], p[1], p[2]);
  });
  const RunMask cleaned = open_square3_runs(strict);
  const RunLabels lab = label_runs_4(cleaned);
  const Groups groups = group_runs(lab);
  std::vector<int> components;  // those large enough, in number order
  for (int k = 0; k < lab.count; ++k) {
    const int* idx = groups.order.data() + groups.offset[static_cast<size_t>(k)];
    const int n = groups.offset[static_cast<size_t>(k) + 1] - groups.offset[static_cast<size_t>(k)];
    long long area = 0, sum_x = 0, sum_y = 0;
    BubbleBBox bb{cleaned.width, cleaned.height, -1, -1};
    for (int i = 0; i < n; ++i) {
      const Run& r = cleaned.runs[static_cast<size_t>(idx[i])];
      const long long len = r.x1 - r.x0;
      area += len;
      sum_x += (static_cast<long long>(r.x0) + r.x1 - 1) * len / 2;
      sum_y += static_cast<long long>(r.y) * len;
      bb.x0 = std::min(bb.x0, r.x0);
      bb.x1 = std::max(bb.x1, r.x1 - 1);
      bb.y0 = std::min(bb.y0, r.y);
      bb.y1 = std::max(bb.y1, r.y);
    }
    if (area < min_area) continue;
    DetectedBubble b;
    b.area = area;
    b.bbox = bb;
    b.cx = static_cast<double>(sum_x) / static_cast<double>(area);
    b.cy = static_cast<double>(sum_y) / static_cast<double>(area);
    out.bubbles.push_back(b);
    components.push_back(k);
  }
  // The text boxes cost the most; each needs only its own crop. The largest
  // go first so that the threads finish together.
  std::vector<size_t> by_size(out.bubbles.size());
  for (size_t i = 0; i < by_size.size(); ++i) by_size[i] = i;
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](size_t a, size_t b) { return out.bubbles[a].area > out.bubbles[b].area; });
  parallel_for(by_size.size(), threads, [&](size_t j) {
    DetectedBubble& b = out.bubbles[by_size[j]];
    const int k = components[by_size[j]];
    const int* idx = groups.order.data() + groups.offset[static_cast<size_t>(k)];
    const int n = groups.offset[static_cast<size_t>(k) + 1] - groups.offset[static_cast<size_t>(k)];
    raster::Mask crop(b.bbox.x1 - b.bbox.x0 + 1, b.bbox.y1 - b.bbox.y0 + 1);
    for (int i = 0; i < n; ++i) {
      const Run& r = cleaned.runs[static_cast<size_t>(idx[i])];
      std::memset(crop.at(r.x0 - b.bbox.x0, r.y - b.bbox.y0), 1, static_cast<size_t>(r.x1 - r.x0));
    }
    const InscribedRect t = text_box_from_mask(crop, close_ratio, inset_ratio);
    b.box = raster::BoxI{b.bbox.x0 + t.left, b.bbox.y0 + t.top, t.width, t.height};
  });
  return out;
}

BubbleDetection detect_bubbles(const raster::RgbImage& img_rgb, int min_area, double close_ratio,
                               double inset_ratio) {
  RunDetection d = detect_bubbles_runs(img_rgb, min_area, close_ratio, inset_ratio);
  return BubbleDetection{std::move(d.bubbles), runs_to_mask(d.erase)};
}

}  // namespace typeset
