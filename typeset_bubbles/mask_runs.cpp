/*
 * Works on masks held as runs: converts them from and to rasters, fills holes, opens, labels and
 * paints them. Hole filling and labelling sweep pairs of neighbouring rows with for_overlaps and
 * join what touches in a UnionFind, over the gaps for holes and over the runs for labels.
 * Conversion from a raster, hole filling and opening write their result through RunMaskBuilder,
 * row by row from the top. The sweeps depend on the order it keeps: runs sorted and disjoint
 * within a row.
 */
#include "typeset_bubbles/mask_runs.h"

#include <algorithm>
#include <cstring>

namespace typeset {
namespace {

struct UnionFind {
  std::vector<int> parent;
  explicit UnionFind(size_t n) : parent(n) {
    for (size_t i = 0; i < n; ++i) parent[i] = static_cast<int>(i);
  }
  int find(int a) {
    int r = a;
    while (parent[static_cast<size_t>(r)] != r) r = parent[static_cast<size_t>(r)];
    // Second pass: points each element on the path straight at the root, so later lookups are
    // short.
    while (parent[static_cast<size_t>(a)] != r) {
      int next = parent[static_cast<size_t>(a)];
      parent[static_cast<size_t>(a)] = r;
      a = next;
    }
    return r;
  }
  void unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    // The smaller index stays root, so a root is its component's first run.
    if (a < b)
      parent[static_cast<size_t>(b)] = a;
    else
      parent[static_cast<size_t>(a)] = b;
  }
};

// Calls join(i, j) for every run i of row a and j of row b (indices into
// `runs`) that share a column.
template <class F>
void for_overlaps(const std::vector<Run>& runs, int a0, int a1, int b0, int b1, F&& join) {
  int i = a0, j = b0;
  while (i < a1 && j < b1) {
    const Run& p = runs[static_cast<size_t>(i)];
    const Run& q = runs[static_cast<size_t>(j)];
    // Both tests are strict because x1 is exclusive: [0, 3) above [3, 5) meets only at a corner
    // and is not joined, which keeps the connectivity to shared edges.
    if (p.x0 < q.x1 && q.x0 < p.x1) join(i, j);
    // The run that ends first cannot reach anything further along the other row, so it is the one
    // to drop. With p = [0, 5) over [2, 3) and [4, 8), p stays for both joins.
    if (p.x1 < q.x1)
      ++i;
    else
      ++j;
  }
}

// Spans of one row as [x0, x1) pairs, sorted and disjoint.
using Spans = std::vector<std::pair<int, int>>;

// `out` must be neither `a` nor `b`, since it is cleared before they are read.
void intersect(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int lo = std::max(a[i].first, b[j].first);
    int hi = std::min(a[i].second, b[j].second);
    if (lo < hi) out.emplace_back(lo, hi);
    if (a[i].second < b[j].second)
      ++i;
    else
      ++j;
  }
}

}  // namespace

long long RunMask::count() const {
  long long n = 0;
  for (const Run& r : runs) n += r.x1 - r.x0;
  return n;
}

RunMaskBuilder::RunMaskBuilder(int w, int h) : m_(w, h) {}

void RunMaskBuilder::add(int x0, int x1) {
  // Callers pass empty spans freely, such as the gap before a run that starts at column 0.
  if (x1 <= x0) return;
  // row_start[y_] is the run count when this row began, so a span never merges into the row above.
  if (static_cast<int>(m_.runs.size()) > m_.row_start[static_cast<size_t>(y_)]) {
    Run& last = m_.runs.back();
    // Touching counts as well as overlap: [2, 5) then [5, 7) becomes [2, 7). The max keeps a
    // longer last run when the new span lies inside it.
    if (x0 <= last.x1) {
      last.x1 = std::max(last.x1, x1);
      return;
    }
  }
  m_.runs.push_back({y_, x0, x1});
}

void RunMaskBuilder::end_row() {
  // The run total is both the end of this row and the start of the next. Calling this more than
  // height times would write past row_start.
  ++y_;
  m_.row_start[static_cast<size_t>(y_)] = static_cast<int>(m_.runs.size());
}

// Rows not yet ended are closed as they stand, so row_start is complete. The mask is moved out,
// which leaves the builder spent.
RunMask RunMaskBuilder::take() {
  while (y_ < m_.height) end_row();
  return std::move(m_);
}

RunMask runs_from_mask(const raster::Mask& m) {
  RunMaskBuilder b(m.width(), m.height());
  const int w = m.width();
  for (int y = 0; y < m.height(); ++y) {
    const uint8_t* row = m.row(y);
    int x = 0;
    while (x < w) {
      while (x < w && !row[x]) ++x;
      int start = x;
      while (x < w && row[x]) ++x;
      b.add(start, x);
    }
    b.end_row();
  }
  return b.take();
}

raster::Mask runs_to_mask(const RunMask& m) {
  raster::Mask out(m.width, m.height);
  for (const Run& r : m.runs) std::memset(out.at(r.x0, r.y), 1, static_cast<size_t>(r.x1 - r.x0));
  return out;
}

RunMask fill_holes_runs(const RunMask& m) {
  const int w = m.width, h = m.height;
  // The false runs (gaps) of every row, and whether each touches the border.
  RunMaskBuilder gaps_b(w, h);
  for (int y = 0; y < h; ++y) {
    int x = 0;
    // With w = 10, runs [2, 4) and [6, 8) give the gaps [0, 2), [4, 6) and [8, 10).
    for (int i = m.row_begin(y); i < m.row_end(y); ++i) {
      gaps_b.add(x, m.runs[static_cast<size_t>(i)].x0);
      x = m.runs[static_cast<size_t>(i)].x1;
    }
    gaps_b.add(x, w);
    gaps_b.end_row();
  }
  RunMask gaps = gaps_b.take();
  UnionFind uf(gaps.runs.size());
  for (int y = 0; y + 1 < h; ++y)
    for_overlaps(gaps.runs, gaps.row_begin(y), gaps.row_end(y), gaps.row_begin(y + 1), gaps.row_end(y + 1),
                 [&](int i, int j) { uf.unite(i, j); });
  std::vector<uint8_t> outside(gaps.runs.size(), 0);
  // One border gap marks its whole component, because the flag is stored at the root. This has to
  // follow all the unions, which can still change roots.
  for (size_t i = 0; i < gaps.runs.size(); ++i) {
    const Run& g = gaps.runs[i];
    if (g.y == 0 || g.y == h - 1 || g.x0 == 0 || g.x1 == w) outside[static_cast<size_t>(uf.find(static_cast<int>(i)))] = 1;
  }
  RunMaskBuilder out(w, h);
  for (int y = 0; y < h; ++y) {
    // Runs and enclosed gaps alternate along the row; the builder merges
    // touching spans, so a hole joins the runs on both sides of it.
    int gi = gaps.row_begin(y);
    // Gaps after the last run, or in a row without runs, are not visited: they end at column w, so
    // they are outside.
    for (int i = m.row_begin(y); i < m.row_end(y); ++i) {
      const Run& r = m.runs[static_cast<size_t>(i)];
      while (gi < gaps.row_end(y) && gaps.runs[static_cast<size_t>(gi)].x0 < r.x0) {
        const Run& g = gaps.runs[static_cast<size_t>(gi)];
        if (!outside[static_cast<size_t>(uf.find(gi))]) out.add(g.x0, g.x1);
        ++gi;
      }
      out.add(r.x0, r.x1);
    }
    out.end_row();
  }
  return out.take();
}

RunMask open_square3_runs(const RunMask& m) {
  const int w = m.width, h = m.height;
  // Horizontal erosion of every row; vertical erosion intersects three rows.
  std::vector<Spans> hor(static_cast<size_t>(std::max(h, 0)));
  for (int y = 0; y < h; ++y)
    for (int i = m.row_begin(y); i < m.row_end(y); ++i) {
      const Run& r = m.runs[static_cast<size_t>(i)];
      // A pixel survives only with both neighbours set: [3, 6) shrinks to [4, 5), and a run of one
      // or two pixels vanishes.
      if (r.x1 - r.x0 > 2) hor[static_cast<size_t>(y)].emplace_back(r.x0 + 1, r.x1 - 1);
    }
  std::vector<Spans> eroded(hor.size());
  Spans tmp;
  // The first and last rows stay empty, as each lacks a neighbour, so a mask under three rows high
  // opens to nothing.
  for (int y = 1; y + 1 < h; ++y) {
    intersect(hor[static_cast<size_t>(y - 1)], hor[static_cast<size_t>(y)], tmp);
    intersect(tmp, hor[static_cast<size_t>(y + 1)], eroded[static_cast<size_t>(y)]);
  }
  // Dilation: widen every span by one column, then unite three rows.
  for (Spans& row : eroded)
    for (auto& s : row) {
      s.first = std::max(0, s.first - 1);
      s.second = std::min(w, s.second + 1);
    }
  RunMaskBuilder out(w, h);
  Spans merged;
  for (int y = 0; y < h; ++y) {
    merged.clear();
    for (int dy = -1; dy <= 1; ++dy) {
      int yy = y + dy;
      if (yy < 0 || yy >= h) continue;
      const Spans& src = eroded[static_cast<size_t>(yy)];
      merged.insert(merged.end(), src.begin(), src.end());
    }
    // The three rows were appended one after another, while add() compares a span only with the
    // last run. Unsorted, [8, 11) followed by [2, 5) would be merged wrongly.
    std::sort(merged.begin(), merged.end());
    for (const auto& s : merged) out.add(s.first, s.second);
    out.end_row();
  }
  return out.take();
}

RunLabels label_runs_4(const RunMask& m) {
  UnionFind uf(m.runs.size());
  for (int y = 0; y + 1 < m.height; ++y)
    for_overlaps(m.runs, m.row_begin(y), m.row_end(y), m.row_begin(y + 1), m.row_end(y + 1),
                 [&](int i, int j) { uf.unite(i, j); });
  RunLabels out;
  out.labels.resize(m.runs.size());
  // Label given to each root, 0 while it has none. Roots 0, 1, 0, 3 for four runs yield labels 1,
  // 2, 1, 3 and a count of 3.
  std::vector<int> number(m.runs.size(), 0);
  // Runs are in scan order, so the first run met of a component holds its
  // first pixel.
  for (size_t i = 0; i < m.runs.size(); ++i) {
    int root = uf.find(static_cast<int>(i));
    int& n = number[static_cast<size_t>(root)];
    if (n == 0) n = ++out.count;
    out.labels[i] = n;
  }
  return out;
}

raster::PlacedLayer runs_layer(const std::vector<Run>& runs, raster::Rgb c) {
  raster::PlacedLayer layer;
  if (runs.empty()) return layer;
  // y1 is exclusive like x1, hence the + 1.
  int x0 = runs.front().x0, x1 = runs.front().x1, y0 = runs.front().y, y1 = runs.front().y + 1;
  for (const Run& r : runs) {
    x0 = std::min(x0, r.x0), x1 = std::max(x1, r.x1);
    y0 = std::min(y0, r.y), y1 = std::max(y1, r.y + 1);
  }
  if (x1 <= x0) return layer;
  layer.x = x0;
  layer.y = y0;
  layer.pixels.reset(x1 - x0, y1 - y0);
  // Runs are shifted to the layer's origin: [10, 12) in row 5 and [8, 11) in row 6 give a 4 x 2
  // layer at (8, 5), where the first run starts at column 2.
  for (const Run& r : runs)
    for (uint8_t *p = layer.pixels.at(r.x0 - x0, r.y - y0), *end = p + 4 * (r.x1 - r.x0); p < end; p += 4)
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  return layer;
}

}  // namespace typeset
