// Bubble picking, the region text box and the mask algorithms beside their
// OpenCV references, on a synthetic A4 page at 300 dpi.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/imgproc.hpp>

#include "raster/distance_transform.h"
#include "raster/labeling.h"
#include "raster/morphology.h"
#include "support/bench_support.h"
#include "typeset_bubbles/bubble_pick.h"
#include "typeset_bubbles/erase.h"
#include "typeset_bubbles/fill_color.h"
#include "typeset_bubbles/region_text_box.h"
#include "velmora/model/detect.h"

namespace {

using raster::Mask;
using raster::RgbImage;

using bench::Bubble;
constexpr const Bubble* kBubbles = bench::kPageBubbles;
const RgbImage& page() { return bench::bubble_page(); }

// The page is fetched before the loop, so making it is not timed. The loop covers the pick alone,
// including the destruction of its result.
void BM_BubbleMaskAt(benchmark::State& state) {
  const RgbImage& img = page();
  const Bubble& b = kBubbles[0];
  for (auto _ : state) {
    // The same click point, left of the bubble's centre by b.rx / 2 + 30, is used by every
    // benchmark here that picks or detects, so the mask sampled and erased further down is the one
    // picked here.
    typeset::BubblePick p = typeset::bubble_mask_at(img, b.cx - b.rx / 2 - 30, b.cy);
    if (!p.mask) state.SkipWithError(p.reason.c_str());
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_BubbleMaskAt)->Unit(benchmark::kMillisecond);

// All that a click on a bubble costs the editor before the preview: the
// interior (hole filling included), its lettering box, the paper colour.
void BM_ClickDetect(benchmark::State& state) {
  const RgbImage& img = page();
  const Bubble& b = kBubbles[0];
  for (auto _ : state) {
    velmora::DetectedBubble d = velmora::detect_bubble(img, b.cx - b.rx / 2 - 30, b.cy, raster::Rgb{255, 255, 255});
    if (!d.mask) {
      state.SkipWithError(d.reason.c_str());
      // A range-for over the state does not end by itself after SkipWithError, so the loop has to
      // be left by hand.
      break;
    }
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_ClickDetect)->Unit(benchmark::kMillisecond);

// The whole-page way: the light mask, then every component labelled.
void BM_OpenCV_LabelLightMask(benchmark::State& state) {
  const cv::Mat m = bench::to_mat(page());
  cv::Mat light, labels;
  for (auto _ : state) {
    // inRange includes both bounds and wants all three channels inside: (151, 200, 255) is light,
    // (150, 255, 255) is not. These are the pixels that light_mask() sets.
    cv::inRange(m, cv::Scalar(151, 151, 151), cv::Scalar(255, 255, 255), light);
    // 4 is the connectivity, so light areas touching only at a corner stay apart. n also counts
    // the background label 0.
    const int n = cv::connectedComponents(light, labels, 4, CV_32S);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_OpenCV_LabelLightMask)->Unit(benchmark::kMillisecond);

// An ellipse that fills its w x h canvas, centred between pixels when a side is even. At 300 x 200
// the centre is (149.5, 99.5): pixel (0, 99) has u = -0.997 and v = -0.005, just inside, while the
// corner (0, 0) sums to about 1.98 and stays clear. The shape therefore reaches all four edges.
Mask ellipse_mask(int w, int h) {
  Mask m(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x - (w - 1) / 2.0) / (w / 2.0), v = (y - (h - 1) / 2.0) / (h / 2.0);
      m.set(x, y, u * u + v * v <= 1);
    }
  return m;
}

void BM_TextBoxFromMask(benchmark::State& state) {
  const Mask m = ellipse_mask(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(typeset::text_box_from_mask(m));
}
BENCHMARK(BM_TextBoxFromMask)->Args({900, 600})->Args({300, 200})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);

// The closing and the inset erosion with the same discs, on the mask already
// padded by the same margin.
void BM_OpenCV_CloseErode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int mn = std::min(w, h);
  // Both radii follow the shorter side, with a floor of 2 that neither registered size reaches:
  // 900 x 600 gives 78 and 36, hence a margin of 118, and 300 x 200 gives 26 and 12, hence 42.
  const int close_r = std::max(2, static_cast<int>(mn * 0.13)), inset_r = std::max(2, static_cast<int>(mn * 0.06));
  const int margin = close_r + inset_r + 4;
  cv::Mat padded;
  // The ellipse touches its canvas edges, so without padding the closing's dilation would be cut
  // off there and the zero border would eat into the mask during the erosions. The margin exceeds
  // both radii together.
  cv::copyMakeBorder(bench::to_mat(ellipse_mask(w, h)), padded, margin, margin, margin, margin, cv::BORDER_CONSTANT, 0);
  // The discs are made before the loop, so only the closing and the erosion are timed.
  const cv::Mat close_k = bench::to_mat(typeset::disk(close_r)) / 255, inset_k = bench::to_mat(typeset::disk(inset_r)) / 255;
  cv::Mat closed, inset;
  for (auto _ : state) {
    cv::morphologyEx(padded, closed, cv::MORPH_CLOSE, close_k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
    cv::erode(closed, inset, inset_k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
    benchmark::DoNotOptimize(inset.data);
  }
}
BENCHMARK(BM_OpenCV_CloseErode)->Args({900, 600})->Args({300, 200})->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);

// The exact distance transform of a bubble canvas (1020 x 720, supersampled).
void BM_SquaredDistance(benchmark::State& state) {
  const Mask m = ellipse_mask(1020, 720);
  std::vector<int32_t> d;
  for (auto _ : state) {
    raster::squared_distance_to(m, false, false, d);
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_SquaredDistance)->Unit(benchmark::kMillisecond);

void BM_OpenCV_DistanceTransform(benchmark::State& state) {
  const cv::Mat m = bench::to_mat(ellipse_mask(1020, 720));
  cv::Mat d;
  for (auto _ : state) {
    // This yields float distances to the nearest zero pixel, whereas BM_SquaredDistance fills
    // integers with squares, so the reference also pays for the roots. d keeps its buffer from one
    // iteration to the next.
    cv::distanceTransform(m, d, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    benchmark::DoNotOptimize(d.data);
  }
}
BENCHMARK(BM_OpenCV_DistanceTransform)->Unit(benchmark::kMillisecond);

Mask light_mask() {
  const RgbImage& img = page();
  Mask m(img.width(), img.height());
  for (size_t i = 0; i < m.pixel_count(); ++i) {
    // The flat index relies on pixels being packed as 3 bytes with no padding between rows.
    const uint8_t* p = img.data() + 3 * i;
    // The darkest channel decides, so a pixel is set only if all three exceed 150.
    m.data()[i] = std::min({p[0], p[1], p[2]}) > 150;
  }
  return m;
}

void BM_LabelComponents4(benchmark::State& state) {
  const Mask m = light_mask();
  for (auto _ : state) benchmark::DoNotOptimize(raster::label_components_4(m));
}
BENCHMARK(BM_LabelComponents4)->Unit(benchmark::kMillisecond);

void BM_OpenCV_ConnectedComponents(benchmark::State& state) {
  const cv::Mat m = bench::to_mat(light_mask());
  cv::Mat labels;
  // labels is allocated on the first pass and reused afterwards.
  for (auto _ : state) benchmark::DoNotOptimize(cv::connectedComponents(m, labels, 4, CV_32S));
}
BENCHMARK(BM_OpenCV_ConnectedComponents)->Unit(benchmark::kMillisecond);

void BM_DilateSquare3(benchmark::State& state) {
  const Mask m = light_mask();
  Mask out;
  for (auto _ : state) {
    raster::dilate_square3(m, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DilateSquare3)->Unit(benchmark::kMillisecond);

void BM_OpenCV_Dilate3x3(benchmark::State& state) {
  const cv::Mat m = bench::to_mat(light_mask());
  const cv::Mat k = cv::Mat::ones(3, 3, CV_8U);
  cv::Mat out;
  for (auto _ : state) {
    // Point(-1, -1) anchors the kernel at its centre, and the constant zero border makes pixels
    // beyond the page count as unset.
    cv::dilate(m, out, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCV_Dilate3x3)->Unit(benchmark::kMillisecond);

// Sampling and erasing the picked bubble, beside a copy of the page.
void BM_AutoFillColor(benchmark::State& state) {
  const Bubble& b = kBubbles[0];
  const typeset::BubblePick p = typeset::bubble_mask_at(page(), b.cx - b.rx / 2 - 30, b.cy);
  // The pick is made once outside the loop, so only the sampling is timed. Dereferencing the mask
  // requires that the pick found a bubble.
  for (auto _ : state) benchmark::DoNotOptimize(typeset::auto_fill_color(page(), &*p.mask));
}
BENCHMARK(BM_AutoFillColor)->Unit(benchmark::kMillisecond);

void BM_EraseArea(benchmark::State& state) {
  const Bubble& b = kBubbles[0];
  const typeset::BubblePick p = typeset::bubble_mask_at(page(), b.cx - b.rx / 2 - 30, b.cy);
  // page() is const, so the erasure does not alter it and each iteration starts from the same
  // unerased page.
  for (auto _ : state) benchmark::DoNotOptimize(typeset::erase_area(page(), &*p.mask));
}
BENCHMARK(BM_EraseArea)->Unit(benchmark::kMillisecond);

void BM_Memcpy_Page(benchmark::State& state) {
  const RgbImage& img = page();
  for (auto _ : state) {
    // The copy is constructed and destroyed inside the iteration, so obtaining and releasing its
    // storage is timed along with moving the bytes.
    RgbImage copy = img;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_Memcpy_Page)->Unit(benchmark::kMillisecond);

}  // namespace
