// The editor's model under a long seeded random walk of user actions on a
// copy of the sample folder (see random_walk.h for what is checked after
// every action). VELMORA_WALK_SEED and VELMORA_WALK_STEPS choose another walk
// (make soak); VELMORA_WALK_SHRINK_SECONDS bounds the search for a shorter
// failing sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "random_walk.h"

namespace {

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  return end && *end == '\0' ? n : fallback;
}

TEST(RandomWalk, EveryActionKeepsThePageTheReplayOfItsRecords) {
  const uint64_t seed = env_number("VELMORA_WALK_SEED", 7211);
  const int steps = static_cast<int>(env_number("VELMORA_WALK_STEPS", 2000));
  const auto started = std::chrono::steady_clock::now();
  const velmora_walk::WalkOutcome walk = velmora_walk::run_walk(seed, steps, [&](int i) {
    if ((i + 1) % 500 == 0)
      std::fprintf(stderr, "  walk %llu: %d actions, %.0f s\n", static_cast<unsigned long long>(seed), i + 1,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  });
  if (!walk.failure) {
    std::fprintf(stderr, "  walk %llu: %d actions passed in %.0f s\n  %s\n", static_cast<unsigned long long>(seed),
                 steps, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                 walk.summary.c_str());
    return;
  }
  const velmora_walk::Failure& f = *walk.failure;
  // Said at once: replaying a long walk's prefix to shrink it can take as long as the walk.
  std::fprintf(stderr, "  walk %llu failed at action %d (%s): [%s] %s\n  shrinking...\n",
               static_cast<unsigned long long>(seed), f.step + 1, velmora_walk::describe(walk.actions.back()).c_str(),
               f.kind.c_str(), f.detail.c_str());
  std::string note;
  const auto shortest = velmora_walk::shrink(
      walk.actions, f, std::chrono::seconds(env_number("VELMORA_WALK_SHRINK_SECONDS", 180)), note);
  std::string listing;
  for (size_t i = 0; i < shortest.size(); ++i)
    listing += "  " + std::to_string(i + 1) + ". " + velmora_walk::describe(shortest[i]) + "\n";
  ADD_FAILURE() << "walk with seed " << seed << " failed at action " << f.step + 1 << " ("
                << velmora_walk::describe(walk.actions.back()) << "): [" << f.kind << "] " << f.detail
                << "\nshortest failing sequence found (" << note << "), " << shortest.size()
                << " actions from a fresh copy of the sample folder:\n"
                << listing;
}

}  // namespace
