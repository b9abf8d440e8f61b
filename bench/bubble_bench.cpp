// Building and compositing a bubble, beside their references on the same
// canvas: a 300 x 200 bubble at threefold supersampling has a 1020 x 720 local
// canvas. Building it (body, outline band) should cost no more than one exact
// distance transform of that canvas; compositing it no more than 1.5 times an
// area resize of an RGBA layer of that size to a third.
//
// Memory: a build returns two fresh canvas-sized masks. In the editor they come
// from a heap that has already held page images; in a cold process glibc hands
// blocks of this size straight from the kernel, and first touching them can
// cost more than the work itself on machines with slow page faults. The plain
// figures are taken in the editor's state (the allocator has seen a page image
// come and go); the /cold figures return every free page to the kernel before
// each iteration, on both sides, so that every result lands in fresh memory.
#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// OpenCV's headers mix enumerations in arithmetic, which C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include "bubble_shapes/build_bubble.h"
#include "support/bench_support.h"

namespace {

const shapes::BoxD kBox{500, 400, 300, 200};

// The editor has loaded and dropped page images before it builds a bubble, and
// glibc sizes its heap after the largest block freed; do the same here, so the
// figures do not depend on which benchmarks ran before.
const bool heap_has_seen_a_page = [] {
  raster::RgbImage page(bench::kPageW, bench::kPageH, 1);
  benchmark::DoNotOptimize(page.data());
  return true;
}();

// Gives every free page back to the kernel (timing paused).
void release_free_memory(benchmark::State& state) {
  state.PauseTiming();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  state.ResumeTiming();
}

shapes::BubbleOptions options() {
  shapes::BubbleOptions o;
  o.body.seed = 1234;
  return o;
}

// The whole build as callers make it: a new built bubble every time.
void build_bubble_bench(benchmark::State& state, const char* shape, bool cold) {
  const shapes::BubbleOptions o = options();
  for (auto _ : state) {
    if (cold) release_free_memory(state);
    shapes::BuiltBubble b = shapes::build_bubble(kBox, shape, std::nullopt, o);
    benchmark::DoNotOptimize(b.outline_ss.data());
  }
}

// A rebuild in the storage of the bubble it replaces.
void rebuild_bubble_bench(benchmark::State& state, const char* shape) {
  const shapes::BubbleOptions o = options();
  shapes::BuiltBubble b = shapes::build_bubble(kBox, shape, std::nullopt, o);
  for (auto _ : state) {
    b = shapes::rebuild_bubble(std::move(b), kBox, shape, std::nullopt, o);
    benchmark::DoNotOptimize(b.outline_ss.data());
  }
}

// The reference, with a new result matrix every call like a build.
void opencv_distance_transform(benchmark::State& state, bool cold) {
  const shapes::BuiltBubble b = shapes::build_bubble(kBox, "normal");
  const cv::Mat src = bench::to_mat(b.mask_ss);
  for (auto _ : state) {
    if (cold) release_free_memory(state);
    cv::Mat dst;
    cv::distanceTransform(src, dst, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    benchmark::DoNotOptimize(dst.data);
  }
}

void paste_bubble_bench(benchmark::State& state) {
  const shapes::BuiltBubble b = shapes::build_bubble(kBox, "normal");
  raster::RgbImage page(bench::kPageW, bench::kPageH, 235);
  for (auto _ : state) {
    shapes::paste_bubble(page, b);
    benchmark::DoNotOptimize(page.data());
  }
}

void opencv_resize_area(benchmark::State& state) {
  const shapes::BuiltBubble b = shapes::build_bubble(kBox, "normal");
  const int w = b.mask_ss.width(), h = b.mask_ss.height();
  cv::Mat layer(h, w, CV_8UC4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = b.outline_ss.get(x, y) ? 20 : 255;
      layer.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, b.mask_ss.get(x, y) ? 255 : 0);
    }
  cv::Mat dst;
  for (auto _ : state) {
    cv::resize(layer, dst, cv::Size(w / 3, h / 3), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(dst.data);
  }
}

const bool registered = [] {
  benchmark::RegisterBenchmark("BM_BuildBubble/normal/300x200", build_bubble_bench, "normal", false);
  benchmark::RegisterBenchmark("BM_BuildBubble/thought/300x200", build_bubble_bench, "thought", false);
  benchmark::RegisterBenchmark("BM_RebuildBubble/normal/300x200", rebuild_bubble_bench, "normal");
  benchmark::RegisterBenchmark("BM_OpenCV_DistanceTransform/1020x720", opencv_distance_transform, false);
  benchmark::RegisterBenchmark("BM_BuildBubble/normal/300x200/cold", build_bubble_bench, "normal", true);
  benchmark::RegisterBenchmark("BM_BuildBubble/thought/300x200/cold", build_bubble_bench, "thought", true);
  benchmark::RegisterBenchmark("BM_OpenCV_DistanceTransform/1020x720/cold", opencv_distance_transform, true);
  benchmark::RegisterBenchmark("BM_PasteBubble/300x200", paste_bubble_bench);
  benchmark::RegisterBenchmark("BM_OpenCV_ResizeArea/1020x720", opencv_resize_area);
  return true;
}();

}  // namespace
