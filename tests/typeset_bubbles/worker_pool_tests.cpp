/*
 * Calls typeset::parallel_for with counters or sets of thread ids shared between bodies, through
 * atomics or a mutex, and checks them once the call has returned. The return is the only
 * synchronisation point, so each test relies on it coming after every index has run. Nested calls
 * and throwing bodies must keep to the same rule.
 */
#include "typeset_bubbles/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryIndexOnceOnSeveralThreads) {
  for (unsigned threads : {1u, 2u, 5u}) {
    std::vector<std::atomic<int>> hits(200);
    std::mutex m;
    std::set<std::thread::id> ids;
    typeset::parallel_for(hits.size(), threads, [&](size_t i) {
      hits[i]++;
      std::lock_guard lock(m);
      ids.insert(std::this_thread::get_id());
    });
    for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
    // Only an upper bound: a quick thread may take several indexes before another starts, so fewer
    // ids than threads is valid.
    EXPECT_LE(ids.size(), threads);
  }
}

TEST(WorkerPool, NestedCallsFinishAndErrorsComeBackAfterTheRest) {
  std::atomic<int> inner{0};
  typeset::parallel_for(4, 3, [&](size_t) { typeset::parallel_for(10, 3, [&](size_t) { inner++; }); });
  EXPECT_EQ(inner.load(), 40);

  std::atomic<int> ran{0};
  try {
    typeset::parallel_for(20, 3, [&](size_t i) {
      ran++;
      if (i == 3 || i == 11) throw std::runtime_error("index " + std::to_string(i));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // Indexes 3 and 11 may throw on different threads, so either error may be the one that reaches
    // the caller.
    EXPECT_TRUE(std::string(e.what()) == "index 3" || std::string(e.what()) == "index 11");
  }
  EXPECT_EQ(ran.load(), 20);
}

TEST(WorkerPool, AThreadWithNothingLeftHelpsWithANestedJob) {
  // Index 0 ends at once; index 1 hands out slow pieces. The thread that did
  // index 0, helper or caller, must join in.
  std::mutex m;
  std::set<std::thread::id> ids;
  typeset::parallel_for(2, 2, [&](size_t i) {
    if (i == 0) return;
    typeset::parallel_for(40, 2, [&](size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(m);
      ids.insert(std::this_thread::get_id());
    });
  });
  EXPECT_EQ(ids.size(), 2u);
}

}  // namespace
