#include "typeset_bubbles/magenta_bubbles.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "typeset_bubbles/region_text_box.h"

namespace typeset {
namespace {

// The strict-magenta runs of a page, straight from its pixels.
RunMask strict_runs(const raster::RgbImage& img) {
  const int w = img.width(), h = img.height();
  RunMaskBuilder b(w, h);
  std::vector<uint8_t> flags(static_cast<size_t>(w) + 8, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* __restrict p = img.row(y);
    uint8_t* __restrict f = flags.data();
    const int n = w;
    for (int x = 0; x < n; ++x) {
      const int r = p[3 * x], g = p[3 * x + 1], bl = p[3 * x + 2];
      f[x] = static_cast<uint8_t>((r > 165) & (bl > 165) & (g < 120) & ((r < bl ? r : bl) - g > 70));
    }
    int x = 0;
    while (x < w) {
      // Skip plain page eight pixels at a time; magenta is rare.
      while (x + 8 <= w) {
        uint64_t word;
        std::memcpy(&word, f + x, 8);
        if (word) break;
        x += 8;
      }
      while (x < w && !f[x]) ++x;
      const int start = x;
      while (x < w && f[x]) ++x;
      b.add(start, x);
    }
    b.end_row();
  }
  return b.take();
}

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

// Growth of the erase area from one hole-filled magenta component, within the
// window of its box widened by `grow`. A pixel joins at step k when it is not
// dark and an 8-neighbour joined at step k - 1; so this is a breadth-first
// search through non-dark pixels, bounded at `grow` steps, and gives exactly
// what `grow` full dilations with the dark pixels removed after each give.
// Growth from separate components only unites, so they can grow apart.
template <class Dist, class DarkFn>
void grow_component(const std::vector<Run>& runs, const int* idx, int n, int img_w, int img_h, int grow,
                    DarkFn&& dark, std::vector<Run>& out) {
  constexpr Dist kFree = std::numeric_limits<Dist>::max();  // not reached yet
  constexpr Dist kBlocked = kFree - 1;                      // dark, never joins
  constexpr Dist kDarkSource = kFree - 2;                   // dark magenta-enclosed pixel
  const Run& first = runs[static_cast<size_t>(idx[0])];
  const Run& last = runs[static_cast<size_t>(idx[n - 1])];
  int bx0 = first.x0, bx1 = first.x1;
  for (int i = 0; i < n; ++i) {
    bx0 = std::min(bx0, runs[static_cast<size_t>(idx[i])].x0);
    bx1 = std::max(bx1, runs[static_cast<size_t>(idx[i])].x1);
  }
  const int wx0 = std::max(0, bx0 - grow), wx1 = std::min(img_w, bx1 + grow);
  const int wy0 = std::max(0, first.y - grow), wy1 = std::min(img_h, last.y + 1 + grow);
  const int ww = wx1 - wx0, wh = wy1 - wy0;
  thread_local std::vector<Dist> scratch;
  const size_t area = static_cast<size_t>(ww) * static_cast<size_t>(wh);
  if (scratch.size() < area) scratch.resize(area);
  Dist* dist = scratch.data();
  std::fill(dist, dist + area, kFree);
  auto at = [&](int x, int y) -> Dist& {
    return dist[static_cast<size_t>(y - wy0) * static_cast<size_t>(ww) + static_cast<size_t>(x - wx0)];
  };
  for (int i = 0; i < n; ++i) {
    const Run& r = runs[static_cast<size_t>(idx[i])];
    for (int x = r.x0; x < r.x1; ++x) at(x, r.y) = (grow >= 1 && dark(x, r.y)) ? kDarkSource : Dist(0);
  }
  std::vector<std::pair<int, int>> cur, next;
  auto visit = [&](int x, int y, Dist level, std::vector<std::pair<int, int>>& into) {
    Dist& d = at(x, y);
    if (d != kFree) return;
    if (dark(x, y)) {
      d = kBlocked;
    } else {
      d = level;
      into.emplace_back(x, y);
    }
  };
  if (grow >= 1) {
    // Step 1 straight from the runs: the non-magenta pixels beside each run.
    // Pixels of the component are already marked, so only the ring is visited.
    for (int i = 0; i < n; ++i) {
      const Run& r = runs[static_cast<size_t>(idx[i])];
      const int a = std::max(0, r.x0 - 1), b = std::min(img_w, r.x1 + 1);
      for (int yy = std::max(0, r.y - 1); yy <= std::min(img_h - 1, r.y + 1); ++yy) {
        if (yy == r.y) {
          if (a < r.x0) visit(a, yy, 1, cur);
          if (b > r.x1) visit(b - 1, yy, 1, cur);
          continue;
        }
        for (int x = a; x < b; ++x) visit(x, yy, 1, cur);
      }
    }
  }
  for (int level = 2; level <= grow && !cur.empty(); ++level) {
    next.clear();
    for (auto [x, y] : cur)
      for (int yy = std::max(wy0, y - 1); yy <= std::min(wy1 - 1, y + 1); ++yy)
        for (int xx = std::max(wx0, x - 1); xx <= std::min(wx1 - 1, x + 1); ++xx)
          visit(xx, yy, static_cast<Dist>(level), next);
    cur.swap(next);
  }
  const Dist limit = static_cast<Dist>(grow);
  for (int y = wy0; y < wy1; ++y) {
    const Dist* row = &at(wx0, y);
    int x = 0;
    while (x < ww) {
      while (x < ww && row[x] > limit) ++x;
      const int start = x;
      while (x < ww && row[x] <= limit) ++x;
      if (x > start) out.push_back({y, wx0 + start, wx0 + x});
    }
  }
}

// The erase area of a (not yet hole-filled) magenta mask.
template <class DarkFn>
RunMask erase_area_runs(const RunMask& strict, int grow, DarkFn&& dark) {
  grow = std::max(0, grow);
  const RunMask filled = fill_holes_runs(strict);
  const RunLabels lab = label_runs_4(filled);
  const Groups groups = group_runs(lab);
  std::vector<Run> out;
  out.reserve(filled.runs.size() * 2);
  for (int k = 0; k < lab.count; ++k) {
    const int* idx = groups.order.data() + groups.offset[static_cast<size_t>(k)];
    const int n = groups.offset[static_cast<size_t>(k) + 1] - groups.offset[static_cast<size_t>(k)];
    if (grow < 250)
      grow_component<uint8_t>(filled.runs, idx, n, filled.width, filled.height, grow, dark, out);
    else
      grow_component<uint32_t>(filled.runs, idx, n, filled.width, filled.height, grow, dark, out);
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
                                 double inset_ratio) {
  RunDetection out;
  const RunMask strict = strict_runs(img_rgb);
  out.erase = erase_area_runs(strict, MAGENTA_GROW, [&](int x, int y) {
    const uint8_t* p = img_rgb.at(x, y);
    return is_dark(p[0], p[1], p[2]);
  });
  const RunMask cleaned = open_square3_runs(strict);
  const RunLabels lab = label_runs_4(cleaned);
  const Groups groups = group_runs(lab);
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
    raster::Mask crop(bb.x1 - bb.x0 + 1, bb.y1 - bb.y0 + 1);
    for (int i = 0; i < n; ++i) {
      const Run& r = cleaned.runs[static_cast<size_t>(idx[i])];
      std::memset(crop.at(r.x0 - bb.x0, r.y - bb.y0), 1, static_cast<size_t>(r.x1 - r.x0));
    }
    const InscribedRect t = text_box_from_mask(crop, close_ratio, inset_ratio);
    DetectedBubble b;
    b.area = area;
    b.bbox = bb;
    b.box = raster::BoxI{bb.x0 + t.left, bb.y0 + t.top, t.width, t.height};
    b.cx = static_cast<double>(sum_x) / static_cast<double>(area);
    b.cy = static_cast<double>(sum_y) / static_cast<double>(area);
    out.bubbles.push_back(b);
  }
  return out;
}

BubbleDetection detect_bubbles(const raster::RgbImage& img_rgb, int min_area, double close_ratio,
                               double inset_ratio) {
  RunDetection d = detect_bubbles_runs(img_rgb, min_area, close_ratio, inset_ratio);
  return BubbleDetection{std::move(d.bubbles), runs_to_mask(d.erase)};
}

}  // namespace typeset
