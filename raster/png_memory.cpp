/*
 * Feeds libpng from a bounded buffer and reports its errors by a saved message and a jump.
 */
#include "raster/png_memory.h"

#include <cstdio>
#include <cstring>

namespace raster::png_memory {

void read(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  // Subtracting avoids the overflow pos + n could have; png_error does not return.
  if (n > src->size - src->pos) png_error(png, "unexpected end of data");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

void on_error(png_structp png, png_const_charp msg) {
  std::snprintf(static_cast<char*>(png_get_error_ptr(png)), 256, "%s", msg);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace raster::png_memory
