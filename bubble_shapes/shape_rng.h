// The seeded generator of the irregular bubble shapes.
//
// Its sequence is part of the stored-record format: a record keeps only a
// bubble's seed, and a replay must redraw the very outline the user saw. It is
// the reference Mersenne Twister MT19937, seeded by the reference integer
// seeding (init_genrand) with the seed's low 31 bits, and each real draw is the
// reference 53-bit number in [0, 1) (genrand_res53). std::mt19937 constructed
// from a 32-bit value is specified by the C++ standard to be exactly that
// generator, and the 53-bit draw is computed exactly in double.
#pragma once

#include <cstdint>
#include <random>

namespace shapes {

class ShapeRng {
 public:
  // seed & 0x7fffffff seeds the generator (also for negative seeds: two's complement).
  explicit ShapeRng(int64_t seed) : gen_(static_cast<uint32_t>(seed & 0x7fffffff)) {}

  // The next 32-bit output (genrand_int32).
  uint32_t next_u32() { return static_cast<uint32_t>(gen_()); }

  // The next real in [0, 1): ((a >> 5) * 2^26 + (b >> 6)) / 2^53 of two
  // successive outputs a and b (genrand_res53). Exact, no rounding.
  double random() {
    const uint32_t a = next_u32() >> 5, b = next_u32() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
  }

 private:
  std::mt19937 gen_;
};

// A fresh generator for one body.
inline ShapeRng _rng(int64_t seed) { return ShapeRng(seed); }

}  // namespace shapes
