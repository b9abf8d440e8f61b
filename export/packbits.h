// PackBits, the run-length scheme of TIFF and PSD channel rows. A row is a
// series of packets, each a header byte h and then:
//   h = 0 .. 127:   h + 1 bytes copied as they are (a literal packet);
//   h = -127 .. -1: one byte, repeated 1 - h times (a repeat packet).
// (h = -128 is a no-op that decoders skip; the encoder never writes it.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace layered {

// The most bytes packbits_encode makes of `n` bytes: the bytes themselves and
// one header byte for every 128 of them or part of 128.
constexpr size_t packbits_bound(size_t n) { return n + (n + 127) / 128; }

// Encodes the `n` bytes at `src` into `out`, which must have room for
// packbits_bound(n) bytes, and returns the number of bytes written. Nothing
// past them is touched and the same bytes always give the same encoding, so a
// row measured once may be encoded again straight into a place of exactly its
// size. Runs of three or more equal bytes become repeat packets; so does a
// pair of equal bytes where a packet starts; a pair inside a literal stays in
// it, which is what keeps every row within packbits_bound.
size_t packbits_encode(const uint8_t* src, size_t n, uint8_t* out);

}  // namespace layered
