// Building and compositing a bubble, beside their references on the same
// canvas: a 300 x 200 bubble at threefold supersampling has a 1020 x 720 local
// canvas. Building it (body, outline band) should cost no more than one exact
// distance transform of that canvas; compositing it no more than 1.5 times an
// area resize of an RGBA layer of that size to a third.
#include <benchmark/benchmark.h>

// OpenCV's headers mix enumerations in arithmetic, which C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include "bubble_shapes/build_bubble.h"
#include "support/bench_support.h"

namespace {

const shapes::BoxD kBox{500, 400, 300, 200};

// The editor rebuilds the bubble being edited on every change, handing the
// old one back (rebuild_bubble), so the masks land in memory already in use.
void build_bubble_bench(benchmark::State& state, const char* shape) {
  shapes::BubbleOptions o;
  o.body.seed = 1234;
  shapes::BuiltBubble b = shapes::build_bubble(kBox, shape, std::nullopt, o);
  for (auto _ : state) {
    b = shapes::rebuild_bubble(std::move(b), kBox, shape, std::nullopt, o);
    benchmark::DoNotOptimize(b.outline_ss.data());
  }
}

// A first build: two fresh canvas-sized masks, whose first touch dominates on
// machines where page faults are slow. Whether the allocator hands out fresh
// pages depends on what the process freed before (glibc raises its mmap
// threshold after freeing a large block), so run these alone
// (--benchmark_filter=fresh_memory) for the cost in a cold process.
void build_bubble_fresh_bench(benchmark::State& state, const char* shape) {
  shapes::BubbleOptions o;
  o.body.seed = 1234;
  for (auto _ : state) {
    shapes::BuiltBubble b = shapes::build_bubble(kBox, shape, std::nullopt, o);
    benchmark::DoNotOptimize(b.outline_ss.data());
  }
}

// The reference with its result matrix kept between calls (as OpenCV callers do)...
void opencv_distance_transform(benchmark::State& state) {
  const shapes::BuiltBubble b = shapes::build_bubble(kBox, "normal");
  const cv::Mat src = bench::to_mat(b.mask_ss);
  cv::Mat dst;
  for (auto _ : state) {
    cv::distanceTransform(src, dst, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    benchmark::DoNotOptimize(dst.data);
  }
}

// ...and with a fresh result every call, the counterpart of a first build.
void opencv_distance_transform_fresh(benchmark::State& state) {
  const shapes::BuiltBubble b = shapes::build_bubble(kBox, "normal");
  const cv::Mat src = bench::to_mat(b.mask_ss);
  for (auto _ : state) {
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
  benchmark::RegisterBenchmark("BM_BuildBubble/normal/300x200", build_bubble_bench, "normal");
  benchmark::RegisterBenchmark("BM_BuildBubble/thought/300x200", build_bubble_bench, "thought");
  benchmark::RegisterBenchmark("BM_OpenCV_DistanceTransform/1020x720", opencv_distance_transform);
  benchmark::RegisterBenchmark("BM_BuildBubble/normal/300x200/fresh_memory", build_bubble_fresh_bench, "normal");
  benchmark::RegisterBenchmark("BM_BuildBubble/thought/300x200/fresh_memory", build_bubble_fresh_bench, "thought");
  benchmark::RegisterBenchmark("BM_OpenCV_DistanceTransform/1020x720/fresh_memory", opencv_distance_transform_fresh);
  benchmark::RegisterBenchmark("BM_PasteBubble/300x200", paste_bubble_bench);
  benchmark::RegisterBenchmark("BM_OpenCV_ResizeArea/1020x720", opencv_resize_area);
  return true;
}();

}  // namespace
