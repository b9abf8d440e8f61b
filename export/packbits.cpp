#include "export/packbits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace layered {
namespace {

// Rows are scanned eight bytes at a time: a word is compared whole, and the
// first byte of interest in it is found from the bits of a comparison mask.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
constexpr size_t kMaxPacket = 128;

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The position in memory order (0..7) of the first byte whose mask bits are
// set; `mask` is not zero.
unsigned first_marked_byte(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<unsigned>(std::countr_zero(mask)) / 8;
  return static_cast<unsigned>(std::countl_zero(mask)) / 8;
}

// Marks each zero byte of `v` in its high bit.
uint64_t zero_bytes(uint64_t v) {
  constexpr uint64_t kLows = ~kHighs;
  return ~(((v & kLows) + kLows) | v | kLows);
}

// How many of p[0 .. limit) equal p[0] before the first that does not.
size_t run_length(const uint8_t* p, size_t limit) {
  const uint64_t pattern = p[0] * kOnes;
  size_t k = 1;
  for (; k + 8 <= limit; k += 8)
    if (const uint64_t diff = load64(p + k) ^ pattern) return k + first_marked_byte(diff);
  while (k < limit && p[k] == p[0]) ++k;
  return k;
}

// The end of the literal packet that starts at `i`: at most kMaxPacket bytes,
// stopping where three equal bytes begin.
size_t literal_end(const uint8_t* src, size_t i, size_t n) {
  const size_t limit = std::min(n, i + kMaxPacket);
  size_t j = i + 1;
  // Byte k of (a ^ b) | (b ^ c) is zero exactly where src[j + k] starts a triple.
  for (; j < limit && j + 10 <= n; j += 8) {
    const uint64_t a = load64(src + j), b = load64(src + j + 1), c = load64(src + j + 2);
    if (const uint64_t triples = zero_bytes((a ^ b) | (b ^ c))) return std::min(limit, j + first_marked_byte(triples));
  }
  for (; j < limit; ++j)
    if (j + 2 < n && src[j] == src[j + 1] && src[j] == src[j + 2]) break;
  return std::min(j, limit);
}

}  // namespace

size_t packbits_encode(const uint8_t* src, size_t n, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < n) {
    if (i + 1 < n && src[i + 1] == src[i]) {
      const size_t run = run_length(src + i, std::min(n - i, kMaxPacket));
      *o++ = static_cast<uint8_t>(257 - run);  // 1 - run as a signed byte
      *o++ = src[i];
      i += run;
      continue;
    }
    const size_t end = literal_end(src, i, n);
    *o++ = static_cast<uint8_t>(end - i - 1);
    std::memcpy(o, src + i, end - i);
    o += end - i;
    i = end;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace layered
