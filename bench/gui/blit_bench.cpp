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
#include "velmora/model/ui_names.h"
#include "velmora/tk/tk_host.h"
#include "velmora/tk/tk_view.h"

namespace {

constexpr int kCanvasW = 1100, kCanvasH = 900;
using bench::kFitH;
using bench::kFitW;
using bench::synthetic_page;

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
  view.name(velmora::ui::canvas, ".c");
  host->update();

  raster::RgbImage src = synthetic_page();
  raster::Resizer resizer;
  raster::RgbImage out;
  const int ox = (kCanvasW - kFitW) / 2;
  resizer.resize(src, kFitW, kFitH, raster::ResizeFilter::Triangle, out);
  view.canvas_show_image(out, ox, 0, kCanvasW, kCanvasH);  // the photo takes its size once
  host->update();
  for (auto _ : state) {
    resizer.resize(src, kFitW, kFitH, raster::ResizeFilter::Triangle, out);
    view.canvas_show_image(out, ox, 0, kCanvasW, kCanvasH);
    host->eval("update idletasks");
  }
  state.SetLabel(std::to_string(kFitW) + "x" + std::to_string(kFitH) + " shown");
}
BENCHMARK(BM_Blit)->Name("BM_Blit/2480x3508")->Unit(benchmark::kMillisecond);

void BM_OpenCV_ResizeArea(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::Mat src = bench::to_mat(synthetic_page());
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(src, out, cv::Size(kFitW, kFitH), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(std::to_string(kFitW) + "x" + std::to_string(kFitH) + ", 1 thread");
}
BENCHMARK(BM_OpenCV_ResizeArea)->Name("BM_OpenCV_ResizeArea/2480x3508")->Unit(benchmark::kMillisecond);

}  // namespace
