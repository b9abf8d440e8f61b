// libpng over bytes in memory: the callbacks the PNG readers and writers of
// this folder share. Errors come back by longjmp, after the message is copied
// into the error pointer's 256-byte buffer.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace raster::png_memory {

// Reading position in a byte buffer; plain C data, as a longjmp may skip it.
struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// png_set_read_fn's reader over a Source (the io pointer).
void read(png_structp png, png_bytep out, png_size_t n);
// png_create_*_struct's error and warning handlers (warnings are dropped).
void on_error(png_structp png, png_const_charp msg);
void on_warning(png_structp png, png_const_charp msg);

}  // namespace raster::png_memory
