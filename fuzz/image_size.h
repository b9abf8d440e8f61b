// The size an image's header claims, read the cheap way (PNG's IHDR, the
// JPEG frame header), for the image fuzz targets to tell a
// legitimately huge page from a reader's fault.
#pragma once

#include <cstdint>
#include <optional>

namespace fuzz_support {

inline constexpr long long kPageLimit = 1ll << 28;

inline std::optional<long long> claimed_pixels(const uint8_t* d, size_t n) {
  if (n >= 24 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') {
    auto be32 = [&](size_t i) {
      return (static_cast<uint32_t>(d[i]) << 24) | (static_cast<uint32_t>(d[i + 1]) << 16) |
             (static_cast<uint32_t>(d[i + 2]) << 8) | d[i + 3];
    };
    // Each side is below 2^32, so the product fits in 64 unsigned bits; the
    // PNG readers refuse sides of 2^31 and more before this could matter.
    const unsigned long long px = static_cast<unsigned long long>(be32(16)) * be32(20);
    return px > static_cast<unsigned long long>(kPageLimit) ? kPageLimit + 1 : static_cast<long long>(px);
  }
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8) {
    // The first frame header (SOF0..SOF15 but DHT, JPG and DAC), walking the
    // segments by their lengths; a damaged stream still has its header read,
    // as the decoder reads it.
    size_t i = 2;
    while (i + 4 <= n) {
      if (d[i] != 0xFF) return std::nullopt;
      const uint8_t m = d[i + 1];
      if (m == 0xFF) {
        ++i;
        continue;
      }
      const size_t len = (static_cast<size_t>(d[i + 2]) << 8) | d[i + 3];
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        if (i + 9 > n) return std::nullopt;
        const long long h = (d[i + 5] << 8) | d[i + 6], w = (d[i + 7] << 8) | d[i + 8];
        return w * h;
      }
      i += 2 + len;
    }
  }
  return std::nullopt;
}

// Pages of up to 2^28 pixels are the readers' to decode, however little of
// the file backs them; decoding one that large takes far longer than a fuzz
// run's time limit under the sanitizers. Inputs claiming more than this and
// no more than the pages' limit are left out; those claiming more than the
// limit are kept, as the readers must refuse them cheaply.
inline constexpr long long kFuzzDecodeLimit = 1ll << 22;

inline bool worth_decoding(const uint8_t* d, size_t n) {
  std::optional<long long> px = claimed_pixels(d, n);
  return !px || *px <= kFuzzDecodeLimit || *px > kPageLimit;
}

}  // namespace fuzz_support
