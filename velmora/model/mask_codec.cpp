/*
 * Turns a mask into Base64 PNG text and back. Decoding decodes the Base64, then either streams a
 * PNG row by row or decodes another format whole and converts it to grey; both paths hand their
 * rows to the same run builder, so the threshold is the same for each. decode_mask is that read
 * with the runs expanded into pixels. Exceptions thrown while an image is written or read come out
 * as nullopt.
 */
#include "velmora/model/mask_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "raster/base64.h"
#include "raster/codecs.h"
#include "raster/png_rows.h"

namespace velmora {
namespace {

// A grey value above 127 is one whose top bit is set, so a mask row is
// scanned eight bytes at a time: a page-sized mask is mostly unset rows.
constexpr uint64_t kTopBits = 0x8080808080808080ull;

uint64_t load8(const uint8_t* p) {
  uint64_t v;
  // Copied because px + x may have any alignment.
  std::memcpy(&v, p, 8);
  return v;
}

// The first x >= from with (px[x] > 127) == set, or w.
int scan(const uint8_t* px, int from, int w, bool set) {
  int x = from;
  // Flipping the top bits when looking for unset pixels makes zero mean "nothing sought in these
  // eight bytes" in both directions. The byte loop then finds the exact x in the block that
  // stopped the skip, or in a tail shorter than eight.
  const uint64_t flip = set ? 0 : kTopBits;
  while (x + 8 <= w && ((load8(px + x) ^ flip) & kTopBits) == 0) x += 8;
  while (x < w && ((px[x] & 0x80) != 0) != set) ++x;
  return x;
}

// Appends the runs of grey values above 127 in one row.
void add_row_runs(typeset::RunMaskBuilder& b, const uint8_t* px, int w) {
  int x = 0;
  // Runs are half-open: greys 0, 200, 200, 0 give add(1, 3), and a run reaching the row's end
  // closes at w.
  while ((x = scan(px, x, w, true)) < w) {
    const int x0 = x;
    x = scan(px, x, w, false);
    b.add(x0, x);
  }
  b.end_row();
}

struct RefusedSize : std::runtime_error {
  RefusedSize() : std::runtime_error("mask size differs from the page's") {}
};

}  // namespace

std::size_t max_mask_text(MaskSize size) {
  // A negative side counts as 0; cast directly, it would wrap to a huge limit.
  const std::size_t w = static_cast<std::size_t>(std::max(size.width, 0));
  const std::size_t h = static_cast<std::size_t>(std::max(size.height, 0));
  // The extra h is PNG's filter byte per row, and the last + 4 covers the division's remainder.
  // For 100 by 10: 1056586 bytes, / 3 = 352195, * 4 + 4 = 1408784 characters.
  return (w * h * 8 + h + (std::size_t{1} << 20)) / 3 * 4 + 4;
}

std::optional<std::string> encode_mask(const raster::Mask& mask) {
  if (mask.empty()) return std::nullopt;
  try {
    raster::Bytes png = raster::encode_png_gray_rows(mask.width(), mask.height(), [&](int y, uint8_t* out) {
      const uint8_t* m = mask.row(y);
      for (int x = 0, w = mask.width(); x < w; ++x) out[x] = m[x] ? 255 : 0;
    });
    return raster::base64_encode(png);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<typeset::RunMask> decode_mask_runs(std::string_view text, std::optional<MaskSize> expected) {
  if (text.empty()) return std::nullopt;
  if (expected && text.size() > max_mask_text(*expected)) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = raster::base64_decode(text);
  if (!bytes || bytes->empty()) return std::nullopt;
  auto fits = [&](int w, int h) {
    if (w <= 0 || h <= 0 || (expected && (w != expected->width || h != expected->height))) throw RefusedSize();
  };
  try {
    const uint8_t* d = bytes->data();
    const size_t n = bytes->size();
    if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') {
      // Filled by the size callback, which must run before the first row callback uses it.
      std::optional<typeset::RunMaskBuilder> b;
      int width = 0;
      raster::read_png_gray_rows(
          d, n,
          [&](int w, int h) {
            fits(w, h);
            b.emplace(w, h);
            width = w;
          },
          [&](int, const uint8_t* px) { add_row_runs(*b, px, width); });
      return b->take();
    }
    // Any other image format the codecs read (a JPEG written by another tool).
    raster::RgbImage img = raster::decode_image(d, n);
    fits(img.width(), img.height());
    typeset::RunMaskBuilder b(img.width(), img.height());
    std::vector<uint8_t> grey(static_cast<size_t>(img.width()));
    for (int y = 0; y < img.height(); ++y) {
      const uint8_t* p = img.row(y);
      for (int x = 0; x < img.width(); ++x)
        grey[static_cast<size_t>(x)] = raster::luma(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
      add_row_runs(b, grey.data(), img.width());
    }
    return b.take();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<raster::Mask> decode_mask(std::string_view text, std::optional<MaskSize> expected) {
  std::optional<typeset::RunMask> runs = decode_mask_runs(text, expected);
  if (!runs) return std::nullopt;
  return typeset::runs_to_mask(*runs);
}

}  // namespace velmora
