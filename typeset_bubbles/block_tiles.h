// The glyph tiles of one block kept for a second pass: drawing a border around the
// whole block needs every tile's coverage before the first fill is pasted.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "raster/image.h"
#include "typeset_bubbles/glyph_tiles.h"

namespace typeset {

class BlockTiles {
 public:
  struct Placed {
    raster::Bounds page;  // where the kept coverage lands, page pixels (may lie off the page)
    size_t offset = 0;    // of its first pixel in the store; rows of page.width() bytes
    raster::Rgb colour;
  };

  void clear();
  // Keeps the inked part of `tile` placed with its top-left pixel at page (x, y).
  void add(const CoverageTile& tile, int x, int y, raster::Rgb colour);
  const std::vector<Placed>& placed() const { return placed_; }
  const uint8_t* pixels(const Placed& p) const { return store_.data() + p.offset; }
  // The union of the kept tiles' rectangles (their inked parts, as the tiles mark
  // them); nothing when none was kept.
  std::optional<raster::Bounds> bounds() const;
  // The ink of the block over `area` (page pixels): out(x, y) is set where the tiles'
  // coverages, combined as src-over combines them (1 - prod(1 - a / 255), in tile
  // order), reach one half.
  void ink(const raster::Bounds& area, raster::Mask& out) const;

 private:
  std::vector<Placed> placed_;
  std::vector<uint8_t> store_;
};

}  // namespace typeset
