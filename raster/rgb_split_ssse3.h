// Sixteen interleaved RGB pixels pulled apart into their three channels with
// SSSE3 byte shuffles: each channel's bytes are picked out of the three 16-byte
// blocks the pixels span. For code built with target("ssse3") after a run-time
// check of the processor.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define RASTER_HAVE_SSSE3 1
#include <immintrin.h>

#include <cstdint>

namespace raster {

// The bytes of one channel from the three blocks, through one shuffle mask each.
__attribute__((target("ssse3"))) inline __m128i pick_channel(__m128i va, __m128i vb, __m128i vc, __m128i ma,
                                                             __m128i mb, __m128i mc) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(va, ma), _mm_shuffle_epi8(vb, mb)), _mm_shuffle_epi8(vc, mc));
}

// The 48 bytes at `px` as R, G and B lanes of 16 bytes each.
__attribute__((target("ssse3"))) inline void split_rgb16(const uint8_t* px, __m128i& r, __m128i& g, __m128i& b) {
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 16));
  const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 32));
  r = pick_channel(va, vb, vc,
                   _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13));
  g = pick_channel(va, vb, vc,
                   _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14));
  b = pick_channel(va, vb, vc,
                   _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1),
                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15));
}

}  // namespace raster
#endif
