/*
 * Counts a mask's true pixels, taking each nonzero byte as one.
 */
#include "raster/image.h"

namespace raster {

size_t Mask::count() const {
  size_t n = 0;
  const uint8_t* p = data();
  const size_t total = byte_count();
  for (size_t i = 0; i < total; ++i) n += p[i] != 0;
  return n;
}

}  // namespace raster
