/*
 * Keeps one page-sized buffer and composes the edited region onto it, in the order restore, bubble
 * or erasing, then lettering. Each step adds the area it touched to changed_, and the next call
 * copies just that area back from the committed image. When the touched area cannot be bounded,
 * fresh_ is cleared and the next call copies the whole page. A caller that changes the committed
 * image must call invalidate first, since a change of content at the same size is not noticed
 * here.
 */
#include "velmora/model/preview.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace velmora {
namespace {

raster::Bounds clip_box(const raster::BoxI& b, int w, int h) {
  // The sums are done in long long so that a box near the int limits cannot overflow. On a page
  // 100 wide, x = -10 with w = 30 becomes 0 to 20.
  const long long x0 = std::max<long long>(0, b.x), y0 = std::max<long long>(0, b.y);
  const long long x1 = std::min<long long>(w, static_cast<long long>(b.x) + b.w);
  const long long y1 = std::min<long long>(h, static_cast<long long>(b.y) + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

bool empty(const raster::Bounds& b) { return b.width() <= 0 || b.height() <= 0; }

raster::Bounds unite(const raster::Bounds& a, const raster::Bounds& b) {
  // An empty rectangle is skipped, as its zero corner would otherwise stretch the union to the
  // page's origin.
  if (empty(a)) return b;
  if (empty(b)) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void copy_rect(raster::RgbImage& to, const raster::RgbImage& from, const raster::Bounds& b) {
  const size_t n = static_cast<size_t>(b.width()) * 3;
  for (int y = b.y0; y < b.y1; ++y) std::memcpy(to.at(b.x0, y), from.at(b.x0, y), n);
}

void fill_rect(raster::RgbImage& img, const raster::Bounds& b, raster::Rgb c) {
  for (int y = b.y0; y < b.y1; ++y) {
    uint8_t* p = img.at(b.x0, y);
    for (int x = b.x0; x < b.x1; ++x, p += 3) {
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
}

// Paints the mask's pixels inside `within` (its bounds) in `c`.
void fill_mask(raster::RgbImage& img, const raster::Mask& m, const raster::Bounds& within, raster::Rgb c) {
  for (int y = within.y0; y < within.y1; ++y) {
    // Mask and image share page coordinates, so x indexes both rows directly.
    const uint8_t* mr = m.row(y);
    uint8_t* p = img.at(0, y);
    for (int x = within.x0; x < within.x1; ++x)
      if (mr[x]) {
        p[3 * x] = c.r;
        p[3 * x + 1] = c.g;
        p[3 * x + 2] = c.b;
      }
  }
}

}  // namespace

std::string built_bubble_key(const raster::BoxI& box, const std::optional<PointI>& tail, int64_t seed,
                             const Json& shape_params) {
  // Sorted by name, whatever the set's own order.
  std::map<std::string, std::string> sorted;
  // Values go in as their JSON text, so any JSON type can be part of the key.
  for (auto it = shape_params.begin(); it != shape_params.end(); ++it) sorted[it.key()] = it.value().dump();
  std::string key = std::to_string(box.x) + "," + std::to_string(box.y) + "," + std::to_string(box.w) + "," +
                    std::to_string(box.h) + "|";
  // The dash keeps a missing tail apart from a tail at 0,0.
  key += tail ? std::to_string((*tail)[0]) + "," + std::to_string((*tail)[1]) : std::string("-");
  key += "|" + std::to_string(seed);
  for (const auto& [name, value] : sorted) key += "|" + name + "=" + value;
  return key;
}

const raster::RgbImage& Preview::compose(const raster::RgbImage& committed, const ComposeInput& in, Composed& out) {
  const int w = committed.width(), h = committed.height();
  if (!fresh_ || image_.width() != w || image_.height() != h) {
    image_ = committed;  // keeps the buffer when it is large enough
    fresh_ = true;
  } else if (!empty(changed_)) {
    copy_rect(image_, committed, changed_);
  }
  // Reset once the restore is done; from here it collects what this composition paints.
  changed_ = {};
  out = Composed{};
  if (!in.region) return image_;
  const Region& r = *in.region;

  if (r.kind == RegionKind::Bubble && in.built) {
    const shapes::BuiltBubble& b = *in.built;
    // An empty key never matches, so such a bubble has its layers made on each call. The colours
    // are baked into the layers, so the key has to change with them too.
    if (in.bubble_key.empty() || in.bubble_key != layers_key_) {
      // Cleared before the layers are remade: if make_layers throws, no key vouches for half-made
      // layers.
      layers_key_.clear();
      shapes::make_layers(b, in.fill, in.line, layers_);
      layers_key_ = in.bubble_key;
    }
    shapes::paste_layers(image_, layers_);
    changed_ = clip_box({b.origin.x, b.origin.y, b.size.w, b.size.h}, w, h);
    out.text_box = in.bubble_text_box;
  } else if (r.kind == RegionKind::Text) {
    // A mask of another size cannot be indexed by page coordinates, so the region's box is erased
    // instead.
    if (r.mask && r.mask->width() == w && r.mask->height() == h) {
      fill_mask(image_, *r.mask, r.mask_bounds, in.erase);
      changed_ = r.mask_bounds;
    } else {
      changed_ = clip_box(r.box, w, h);
      fill_rect(image_, changed_, in.erase);
    }
    out.text_box = r.box;
  }

  // Without text the result still carries the text box, with lettered left false.
  if (in.text.empty()) return image_;
  out.lettered = true;
  const raster::BoxI& tb = out.text_box;
  try {
    out.drawn = typeset::draw_text_in_box(
        image_, {static_cast<double>(tb.x), static_cast<double>(tb.y), static_cast<double>(tb.w), static_cast<double>(tb.h)},
        in.text, in.style);
  } catch (...) {
    // Lettering may have drawn part of the text before it threw, so its box is marked for
    // restoring as well.
    changed_ = unite(changed_, clip_box(tb, w, h));
    throw;
  }
  if (out.drawn) {
    if (in.style.force_size) {
      fresh_ = false;  // a forced size may overflow the box anywhere: copy afresh next time
    } else {
      // Ink stays near its box; a hanging mark reaches about a cell beyond it.
      const int m = 2 * out.drawn->size;
      // With size 20 the margin is 40, so a box at 100,100 of 200 by 50 is restored as 60,60 of
      // 280 by 130.
      changed_ = unite(changed_, clip_box({tb.x - m, tb.y - m, tb.w + 2 * m, tb.h + 2 * m}, w, h));
    }
  }
  return image_;
}

}  // namespace velmora
