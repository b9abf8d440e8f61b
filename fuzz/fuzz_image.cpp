// The page-image readers (JPEG and PNG) on any bytes: an image or a
// std::runtime_error, never a crash, a hang or more memory than the image.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "fuzz/image_size.h"

#include "raster/codecs.h"
#include "raster/png_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::worth_decoding(data, size)) return 0;
  try {
    raster::RgbImage img = raster::decode_image(data, size);
    if (img.width() <= 0 || img.height() <= 0) std::abort();
  } catch (const std::runtime_error&) {
  }
  try {
    raster::RgbaImage img = raster::decode_png_rgba(data, size);
    if (img.width() <= 0 || img.height() <= 0) std::abort();
  } catch (const std::runtime_error&) {
  }
  try {
    raster::GrayImage img = raster::decode_png_gray(data, size);
    if (img.width() <= 0 || img.height() <= 0) std::abort();
  } catch (const std::runtime_error&) {
  }
  try {
    int width = 0, height = 0, next = 0;
    raster::read_png_gray_rows(
        data, size,
        [&](int w, int h) {
          width = w;
          height = h;
          // A page's mask has a page's size; a row-at-a-time reader must still
          // not be made to read a billion empty rows.
          if (static_cast<long long>(w) * h > (1ll << 28)) throw std::runtime_error("too large");
        },
        [&](int y, const uint8_t* px) {
          if (y != next++ || y >= height) std::abort();
          volatile uint8_t sink = width > 0 ? px[width - 1] : 0;
          (void)sink;
        });
  } catch (const std::runtime_error&) {
  }
  return 0;
}
