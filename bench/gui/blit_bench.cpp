// Showing a fitted page on the canvas, as every render does: reduce the
// 2480 x 3508 page to fit a 1100 x 900 canvas and push it into the canvas's
// photo (already of that size), then let Tk redraw. The reference is OpenCV's
// area resize to the same size alone, without any display work.
// Needs a display: `make bench` runs it under xvfb-run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "raster/resize.h"
#include "support/bench_support.h"
#include "velmora/tk/tk_host.h"
#include "velmora/tk/tk_view.h"

namespace {

raster::RgbImage page() {
  raster::RgbImage img(bench::kPageW, bench::kPageH, 245);
  std::mt19937 rng(1);
  for (int k = 0; k < 4000; ++k) {
    int x = static_cast<int>(rng() % (bench::kPageW - 40)), y = static_cast<int>(rng() % (bench::kPageH - 40));
    uint8_t v = static_cast<uint8_t>(rng() % 200);
    for (int j = 0; j < 30; ++j) std::memset(img.at(x, y + j), v, 3 * 30);
  }
  return img;
}

// The fitted size: zoom = min(1100 / 2480, 900 / 3508).
constexpr int kCanvasW = 1100, kCanvasH = 900;
constexpr double kZoom = 900.0 / bench::kPageH;
const int kDw = static_cast<int>(bench::kPageW * kZoom);
const int kDh = static_cast<int>(bench::kPageH * kZoom);

void BM_Blit(benchmark::State& state) {
  velmora::tk::TkHost::find_executable("/proc/self/exe");
  std::unique_ptr<velmora::tk::TkHost> host;
  try {
    host = std::make_unique<velmora::tk::TkHost>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  velmora::tk::TkView view(*host);
  host->call({"canvas", ".c", "-width", std::to_string(kCanvasW), "-height", std::to_string(kCanvasH),
              "-highlightthickness", "0"});
  host->call({"pack", ".c"});
  view.name("canvas", ".c");
  host->update();

  raster::RgbImage src = page();
  raster::Resizer resizer;
  raster::RgbImage out;
  const int ox = (kCanvasW - kDw) / 2;
  resizer.resize(src, kDw, kDh, raster::ResizeFilter::Triangle, out);
  view.canvas_show_image(out, ox, 0, kCanvasW, kCanvasH);  // the photo takes its size once
  host->update();
  for (auto _ : state) {
    resizer.resize(src, kDw, kDh, raster::ResizeFilter::Triangle, out);
    view.canvas_show_image(out, ox, 0, kCanvasW, kCanvasH);
    host->eval("update idletasks");
  }
  state.SetLabel(std::to_string(kDw) + "x" + std::to_string(kDh) + " shown");
}
BENCHMARK(BM_Blit)->Name("BM_Blit/2480x3508")->Unit(benchmark::kMillisecond);

void BM_OpenCV_ResizeArea(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::Mat src = bench::to_mat(page());
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(src, out, cv::Size(kDw, kDh), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(std::to_string(kDw) + "x" + std::to_string(kDh) + ", 1 thread");
}
BENCHMARK(BM_OpenCV_ResizeArea)->Name("BM_OpenCV_ResizeArea/2480x3508")->Unit(benchmark::kMillisecond);

}  // namespace
