#include "raster/resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RASTER_HAVE_AVX2_PATH 1
#endif

namespace raster {
namespace {

constexpr int kBits = 14;
constexpr int32_t kOne = 1 << kBits;
constexpr int32_t kHalf = 1 << (kBits - 1);

// Triangle weights in the manner of a bilinear filter whose radius is one
// destination pixel measured in source pixels: on reduction by s the support
// spans 2/s source pixels, so every source pixel is seen.
void make_taps(int src_len, int dst_len, Resizer::Taps& t) {
  if (t.src_len == src_len && t.dst_len == dst_len) return;
  const double scale = static_cast<double>(src_len) / dst_len;
  const double fscale = std::max(scale, 1.0);
  const double support = fscale;
  const int max_taps = static_cast<int>(std::ceil(support)) * 2 + 1;
  t.src_len = src_len;
  t.dst_len = dst_len;
  t.max_taps = max_taps;
  t.first.assign(dst_len, 0);
  t.count.assign(dst_len, 0);
  t.weights.assign(static_cast<size_t>(dst_len) * max_taps, 0);
  std::vector<double> w(max_taps);
  for (int o = 0; o < dst_len; ++o) {
    const double center = (o + 0.5) * scale;
    int lo = std::max(0, static_cast<int>(center - support + 0.5));
    int hi = std::min(src_len, static_cast<int>(center + support + 0.5));
    int n = std::min(hi - lo, max_taps);
    double sum = 0;
    for (int k = 0; k < n; ++k) {
      double d = std::abs((lo + k - center + 0.5) / fscale);
      w[k] = d < 1.0 ? 1.0 - d : 0.0;
      sum += w[k];
    }
    if (sum <= 0) {  // cannot happen for a sane span; fall back to the nearest pixel
      n = 1;
      lo = std::clamp(static_cast<int>(center), 0, src_len - 1);
      w[0] = sum = 1.0;
    }
    int16_t* out = &t.weights[static_cast<size_t>(o) * max_taps];
    int32_t total = 0, big = 0;
    for (int k = 0; k < n; ++k) {
      out[k] = static_cast<int16_t>(std::lround(w[k] / sum * kOne));
      total += out[k];
      if (out[k] > out[big]) big = k;
    }
    out[big] = static_cast<int16_t>(out[big] + (kOne - total));  // weights sum to exactly one
    t.first[o] = lo;
    t.count[o] = n;
  }
}

// One destination row of the vertical pass: out[i] = sum_k w[k] * rows[k][i].
void vertical_row(const uint8_t* const* rows, const int16_t* w, int n, int bytes, uint8_t* __restrict out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kHalf);
  for (; i + 16 <= bytes; i += 16) {
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    // Two source rows at a time: their bytes interleaved as 16-bit pairs meet
    // the pair of weights in one multiply-add.
    for (int k = 0; k < n; k += 2) {
      const bool pair = k + 1 < n;
      const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i rb = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i)) : zero;
      const int32_t wpair = (static_cast<int32_t>(pair ? w[k + 1] : 0) << 16) | static_cast<uint16_t>(w[k]);
      const __m128i wv = _mm_set1_epi32(wpair);
      const __m128i lo = _mm_unpacklo_epi8(ra, rb);  // a0 b0 a1 b1 ... (bytes)
      const __m128i hi = _mm_unpackhi_epi8(ra, rb);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wv));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wv));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wv));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wv));
    }
    a0 = _mm_srai_epi32(_mm_add_epi32(a0, half), kBits);
    a1 = _mm_srai_epi32(_mm_add_epi32(a1, half), kBits);
    a2 = _mm_srai_epi32(_mm_add_epi32(a2, half), kBits);
    a3 = _mm_srai_epi32(_mm_add_epi32(a3, half), kBits);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
#endif
  for (; i < bytes; ++i) {
    int32_t acc = kHalf;
    for (int k = 0; k < n; ++k) acc += w[k] * rows[k][i];
    out[i] = static_cast<uint8_t>(std::clamp(acc >> kBits, 0, 255));
  }
}

#if defined(RASTER_HAVE_AVX2_PATH)
// The same row 32 bytes at a time on processors with AVX2 (chosen at run time).
// The byte unpacks and the packs both work within 128-bit lanes, so the
// results come back in source order.
// Returns how many leading bytes it did (a multiple of 32); the caller does the rest.
__attribute__((target("avx2"))) int vertical_row_avx2(const uint8_t* const* rows, const int16_t* w, int n,
                                                       int bytes, uint8_t* __restrict out) {
  int i = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi32(kHalf);
  for (; i + 32 <= bytes; i += 32) {
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (int k = 0; k < n; k += 2) {
      const bool pair = k + 1 < n;
      const __m256i ra = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
      const __m256i rb = pair ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + i)) : zero;
      const int32_t wpair = (static_cast<int32_t>(pair ? w[k + 1] : 0) << 16) | static_cast<uint16_t>(w[k]);
      const __m256i wv = _mm256_set1_epi32(wpair);
      const __m256i lo = _mm256_unpacklo_epi8(ra, rb);
      const __m256i hi = _mm256_unpackhi_epi8(ra, rb);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wv));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wv));
      a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wv));
      a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wv));
    }
    a0 = _mm256_srai_epi32(_mm256_add_epi32(a0, half), kBits);
    a1 = _mm256_srai_epi32(_mm256_add_epi32(a1, half), kBits);
    a2 = _mm256_srai_epi32(_mm256_add_epi32(a2, half), kBits);
    a3 = _mm256_srai_epi32(_mm256_add_epi32(a3, half), kBits);
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a0, a1), _mm256_packs_epi32(a2, a3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  // Legacy SSE code follows: leave the upper register halves clean, or it
  // runs several times slower (nothing 256-bit may come after this).
  _mm256_zeroupper();
  return i;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

// One destination row of the horizontal pass over packed RGB. `src` may be
// read up to 4 bytes past the row's last pixel (the caller pads its buffer).
inline __attribute__((always_inline)) void horizontal_row_body(const uint8_t* __restrict src,
                                                               const Resizer::Taps& t, uint8_t* __restrict out) {
  const int16_t* w = t.weights.data();
  const int32_t* first = t.first.data();
  const int32_t* count = t.count.data();
  const int stride = t.max_taps;
  int o = 0;
#if defined(__SSE2__)
  // One pixel per 32-bit lane group: R, G, B (and a spare) widened to 32 bits,
  // each multiplied by the tap's weight in one multiply-add against (w, 0) pairs.
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kHalf);
  for (; o + 1 < t.dst_len; ++o, w += stride) {
    const uint8_t* s = src + static_cast<size_t>(first[o]) * 3;
    __m128i acc = half;
    const int n = count[o];
    for (int k = 0; k < n; ++k, s += 3) {
      int32_t px;
      std::memcpy(&px, s, 4);
      const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(v, _mm_set1_epi32(static_cast<uint16_t>(w[k]))));
    }
    acc = _mm_srai_epi32(acc, kBits);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(acc, zero), zero);
    // Four bytes written: the fourth is overwritten by the next pixel.
    const int32_t px = _mm_cvtsi128_si32(packed);
    std::memcpy(out, &px, 4);
    out += 3;
  }
#endif
  for (; o < t.dst_len; ++o, w += stride) {
    const uint8_t* s = src + static_cast<size_t>(first[o]) * 3;
    int32_t r = kHalf, g = kHalf, b = kHalf;
    const int n = count[o];
    for (int k = 0; k < n; ++k, s += 3) {
      r += w[k] * s[0];
      g += w[k] * s[1];
      b += w[k] * s[2];
    }
    out[0] = static_cast<uint8_t>(std::clamp(r >> kBits, 0, 255));
    out[1] = static_cast<uint8_t>(std::clamp(g >> kBits, 0, 255));
    out[2] = static_cast<uint8_t>(std::clamp(b >> kBits, 0, 255));
    out += 3;
  }
}

void horizontal_row(const uint8_t* __restrict src, const Resizer::Taps& t, uint8_t* __restrict out) {
  horizontal_row_body(src, t, out);
}

#if defined(RASTER_HAVE_AVX2_PATH)
// The same compiled for AVX2 processors (VEX encoding, three-operand forms):
// about a tenth faster there.
__attribute__((target("avx2"))) void horizontal_row_avx2(const uint8_t* __restrict src, const Resizer::Taps& t,
                                                          uint8_t* __restrict out) {
  horizontal_row_body(src, t, out);
}
#endif

// Source index of each destination index: the pixel under its centre.
void nearest_index(int src_len, int dst_len, std::vector<int32_t>& idx) {
  idx.resize(dst_len);
  const double scale = static_cast<double>(src_len) / dst_len;
  for (int o = 0; o < dst_len; ++o)
    idx[o] = std::min(src_len - 1, static_cast<int>((o + 0.5) * scale));
}

}  // namespace

void Resizer::resize(const RgbImage& src, int dw, int dh, ResizeFilter filter, RgbImage& dst) {
  if (src.empty()) throw std::invalid_argument("resize: empty source image");
  if (&src == &dst) throw std::invalid_argument("resize: source and destination are the same image");
  dw = std::max(1, dw);
  dh = std::max(1, dh);
  if (dst.width() != dw || dst.height() != dh) dst = RgbImage(dw, dh);
  const int sw = src.width(), sh = src.height();

  if (sw == dw && sh == dh) {
    std::memcpy(dst.data(), src.data(), src.byte_count());
    return;
  }

  if (filter == ResizeFilter::Nearest) {
    nearest_index(sw, dw, nearest_x_);
    std::vector<int32_t> ys;
    nearest_index(sh, dh, ys);
    const int32_t* nx = nearest_x_.data();
    for (int y = 0; y < dh; ++y) {
      uint8_t* __restrict out = dst.row(y);
      if (y > 0 && ys[y] == ys[y - 1]) {
        std::memcpy(out, dst.row(y - 1), dst.stride());
        continue;
      }
      const uint8_t* __restrict in = src.row(ys[y]);
      for (int x = 0; x < dw; ++x) {
        const uint8_t* p = in + static_cast<size_t>(nx[x]) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out += 3;
      }
    }
    return;
  }

  // Vertical pass first: it reads the big source once, row-parallel and
  // vectorised; the horizontal pass then works on only dh rows.
  const size_t src_row = src.stride();
  const uint8_t* mid_base = nullptr;
  if (sh == dh) {
    // The horizontal pass reads a little past each row: work on a padded copy.
    mid_.resize(src.byte_count() + 4);
    std::memcpy(mid_.data(), src.data(), src.byte_count());
    mid_base = mid_.data();
  } else {
    make_taps(sh, dh, v_);
    mid_.resize(static_cast<size_t>(dh) * src_row + 4);
    std::vector<const uint8_t*> rows(v_.max_taps), tail(v_.max_taps);
    for (int y = 0; y < dh; ++y) {
      const int n = v_.count[y];
      for (int k = 0; k < n; ++k) rows[k] = src.row(v_.first[y] + k);
      const int16_t* wy = &v_.weights[static_cast<size_t>(y) * v_.max_taps];
      uint8_t* out = mid_.data() + static_cast<size_t>(y) * src_row;
      int done = 0;
#if defined(RASTER_HAVE_AVX2_PATH)
      if (has_avx2()) done = vertical_row_avx2(rows.data(), wy, n, static_cast<int>(src_row), out);
#endif
      if (done < static_cast<int>(src_row)) {
        for (int k = 0; k < n; ++k) tail[k] = rows[k] + done;
        vertical_row(tail.data(), wy, n, static_cast<int>(src_row) - done, out + done);
      }
    }
    mid_base = mid_.data();
  }
  if (sw == dw) {
    std::memcpy(dst.data(), mid_base, dst.byte_count());
    return;
  }
  make_taps(sw, dw, h_);
#if defined(RASTER_HAVE_AVX2_PATH)
  if (has_avx2()) {
    for (int y = 0; y < dh; ++y) horizontal_row_avx2(mid_base + static_cast<size_t>(y) * src_row, h_, dst.row(y));
    return;
  }
#endif
  for (int y = 0; y < dh; ++y) horizontal_row(mid_base + static_cast<size_t>(y) * src_row, h_, dst.row(y));
}

RgbImage resize(const RgbImage& src, int dw, int dh, ResizeFilter filter) {
  Resizer r;
  RgbImage out;
  r.resize(src, dw, dh, filter, out);
  return out;
}

}  // namespace raster
