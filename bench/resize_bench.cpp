// Reducing a whole page to the size that fits a 1100 x 900 canvas, as every
// render of a fitted page does: our triangle reduction beside OpenCV's area
// resize to the same size, and a plain copy of the page as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "support/bench_support.h"
#include "raster/resize.h"

namespace {

using bench::kFitH;
using bench::kFitW;
using bench::synthetic_page;

void BM_Resize_Triangle(benchmark::State& state) {
  raster::RgbImage src = synthetic_page();
  raster::Resizer r;
  raster::RgbImage out;
  for (auto _ : state) {
    r.resize(src, kFitW, kFitH, raster::ResizeFilter::Triangle, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::to_string(kFitW) + "x" + std::to_string(kFitH));
}
BENCHMARK(BM_Resize_Triangle)->Name("BM_Resize_Triangle/2480x3508")->Unit(benchmark::kMillisecond);

void BM_OpenCV_ResizeArea(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  cv::Mat src = bench::to_mat(synthetic_page());
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(src, out, cv::Size(kFitW, kFitH), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(std::to_string(state.range(0)) + " thread(s)");
}
BENCHMARK(BM_OpenCV_ResizeArea)->Name("BM_OpenCV_ResizeArea/2480x3508")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Enlargement at 150 %: nearest neighbour against OpenCV's nearest.
void BM_Resize_Nearest150(benchmark::State& state) {
  raster::RgbImage src = synthetic_page();
  raster::Resizer r;
  raster::RgbImage out;
  for (auto _ : state) {
    r.resize(src, bench::kPageW * 3 / 2, bench::kPageH * 3 / 2, raster::ResizeFilter::Nearest, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Resize_Nearest150)->Name("BM_Resize_Nearest150/2480x3508")->Unit(benchmark::kMillisecond);

void BM_OpenCV_Nearest150(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::Mat src = bench::to_mat(synthetic_page());
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(src, out, cv::Size(bench::kPageW * 3 / 2, bench::kPageH * 3 / 2), 0, 0, cv::INTER_NEAREST);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCV_Nearest150)->Name("BM_OpenCV_Nearest150/2480x3508")->Unit(benchmark::kMillisecond);

void BM_Memcpy_Page(benchmark::State& state) {
  raster::RgbImage src = synthetic_page(), dst(bench::kPageW, bench::kPageH);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.byte_count());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Memcpy_Page)->Name("BM_Memcpy/2480x3508")->Unit(benchmark::kMillisecond);

}  // namespace
