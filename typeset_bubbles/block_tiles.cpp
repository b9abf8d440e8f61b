/*
 * Keeps cropped copies of a block's glyph coverage and later merges them into one ink mask. The
 * add method packs each crop into a shared byte store and records its page rectangle, offset and
 * colour, which bounds and ink then read, so both reflect what was added since the last clear.
 * Colour plays no part in the mask.
 */
#include "typeset_bubbles/block_tiles.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace typeset {
namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_INK_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_INK_CLONES
#endif

// 1 - a / 255 for every coverage byte a.
const std::array<float, 256> kClear = [] {
  std::array<float, 256> t{};
  for (int a = 0; a < 256; ++a) t[static_cast<size_t>(a)] = 1.0f - static_cast<float>(a) / 255.0f;
  return t;
}();

// Times one where a tile has no ink: exact, and no branch on the glyph's edges.
VELMORA_INK_CLONES void cover(float* __restrict left, const uint8_t* __restrict c, size_t n) {
  for (size_t x = 0; x < n; ++x) left[x] *= kClear[c[x]];
}

VELMORA_INK_CLONES void threshold(uint8_t* __restrict m, const float* __restrict left, size_t n) {
  // One coverage of 128 leaves 0.498 and sets the pixel, while 127 leaves 0.502 and does not; two
  // overlapping coverages of 80 leave 0.686 * 0.686 = 0.471 and do.
  for (size_t x = 0; x < n; ++x) m[x] = left[x] <= 0.5f ? 1 : 0;
}

}  // namespace

void BlockTiles::clear() {
  placed_.clear();
  store_.clear();
}

void BlockTiles::add(const CoverageTile& tile, int x, int y, raster::Rgb colour) {
  const raster::Bounds& d = tile.dirty();
  // A blank tile leaves no record, so it cannot stretch the union that bounds returns.
  if (d.width() <= 0 || d.height() <= 0) return;
  const size_t w = static_cast<size_t>(d.width());
  // The offset is the store's size before it grows; unlike a pointer, it stays valid when a later
  // resize moves the bytes.
  Placed p{{x + d.x0, y + d.y0, x + d.x1, y + d.y1}, store_.size(), colour};
  store_.resize(store_.size() + w * static_cast<size_t>(d.height()));
  uint8_t* out = store_.data() + p.offset;
  for (int ty = d.y0; ty < d.y1; ++ty, out += w) std::memcpy(out, tile.row(ty) + d.x0, w);
  placed_.push_back(p);
}

std::optional<raster::Bounds> BlockTiles::bounds() const {
  if (placed_.empty()) return std::nullopt;
  raster::Bounds b = placed_.front().page;
  for (const Placed& p : placed_)
    b = {std::min(b.x0, p.page.x0), std::min(b.y0, p.page.y0), std::max(b.x1, p.page.x1), std::max(b.y1, p.page.y1)};
  return b;
}

void BlockTiles::ink(const raster::Bounds& area, raster::Mask& out) const {
  const int W = std::max(0, area.width()), H = std::max(0, area.height());
  out.reset(W, H, 0);
  if (W == 0 || H == 0) return;
  // What is left of the background under the tiles; the ink is where at most half is.
  // Single precision, multiplied in tile order, the same on every machine.
  thread_local std::vector<float> left;
  // The buffer is reused between calls on a thread, so each pixel must go back to 1, the starting
  // value of the product.
  left.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 1.0f);
  for (const Placed& p : placed_) {
    const int x0 = std::max(p.page.x0, area.x0), x1 = std::min(p.page.x1, area.x1);
    const int y0 = std::max(p.page.y0, area.y0), y1 = std::min(p.page.y1, area.y1);
    if (x1 <= x0 || y1 <= y0) continue;
    const size_t tw = static_cast<size_t>(p.page.width());
    for (int y = y0; y < y1; ++y) {
      // The source steps by the tile's full width and the destination by the area's, even when the
      // tile is clipped.
      const uint8_t* c = pixels(p) + static_cast<size_t>(y - p.page.y0) * tw + static_cast<size_t>(x0 - p.page.x0);
      float* l = left.data() + static_cast<size_t>(y - area.y0) * static_cast<size_t>(W) + (x0 - area.x0);
      cover(l, c, static_cast<size_t>(x1 - x0));
    }
  }
  // One call covers all W * H pixels, which relies on the mask's rows lying back to back.
  threshold(out.row(0), left.data(), left.size());
}

}  // namespace typeset
