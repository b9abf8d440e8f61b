// Shared inputs of the benchmarks: realistic pages made in memory, and the
// conversions that hand our rasters to the reference library.
#pragma once

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/image.h"

namespace bench {

constexpr int kPageW = 2480;  // A4 at 300 dpi
constexpr int kPageH = 3508;

// A page of paper grey with dark strokes and grey panels, roughly like a
// lettered page, the same every time.
raster::RgbImage synthetic_page();

// The size a whole page is reduced to when fitted to a 1100 x 900 canvas:
// zoom = min(1100 / 2480, 900 / 3508).
constexpr double kFitZoom = 900.0 / kPageH;
constexpr int kFitW = static_cast<int>(kPageW * kFitZoom);
constexpr int kFitH = static_cast<int>(kPageH * kFitZoom);

// A light page with dark panels (black borders, grey artwork with light
// patches) and oval bubbles outlined in black, holding columns of dark
// strokes (the old lettering). The first bubble is 900 x 600.
struct Bubble {
  int cx, cy, rx, ry;
};
inline constexpr Bubble kPageBubbles[] = {{700, 700, 450, 300}, {1800, 600, 250, 160}, {600, 2000, 300, 200},
                                          {1750, 1900, 400, 260}, {1200, 3000, 160, 110}};
const raster::RgbImage& bubble_page();

// The font the lettering benchmarks use: the editor's default, else IPAex Gothic.
const std::string& font();

// The codec reference of the page benchmarks: each iteration decodes `jpeg`
// (a kPageW x kPageH page) and encodes it again at quality 95 with TurboJPEG.
void run_codec_only(benchmark::State& state, const std::vector<uint8_t>& jpeg);

// A copy of the RGB image as an OpenCV matrix (BGR order is irrelevant here).
cv::Mat to_mat(const raster::RgbImage& img);
// A copy of the mask as an 8-bit OpenCV matrix holding 0 and 255.
cv::Mat to_mat(const raster::Mask& m);

}  // namespace bench
