// The batch command's page pipeline on an A4 page at 300 dpi with eight
// magenta bubbles, beside its references in the same run:
//   BM_TypesetPage (decode, detect, paint, letter 8 bubbles, encode at quality
//   95, on all cores as `--image` runs it) against BM_CodecOnly (TurboJPEG
//   decode and encode of the same page): target at most 2x;
//   BM_TypesetFolder/jobs:2 against BM_TypesetFolder/jobs:1 (a folder of
//   eight such pages): target at most 0.6x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "raster/codecs.h"
#include "raster/draw.h"
#include "support/bench_support.h"
#include "typeset_bubbles/batch_run.h"
#include "typeset_bubbles/font_discovery.h"

namespace {

namespace fs = std::filesystem;

struct Ellipse {
  double cx, cy, rx, ry;
};

// Bubbles of 300 x 200 to 900 x 600 pixels: side by side, stacked, and one
// tucked beside a tall one.
const std::vector<Ellipse> kBubbles = {
    {2000, 420, 300, 220}, {1250, 430, 330, 200}, {450, 520, 250, 260}, {1900, 1300, 450, 300},
    {800, 1350, 200, 150}, {1700, 2300, 180, 380}, {1150, 2550, 220, 140}, {700, 3100, 400, 200},
};

const std::vector<std::string> kLines = {
    "おはよう！今日はいい天気だね。", "そうだね、散歩にでも行こうか？", "待って、12時までには戻らないと…",
    "これが*本当*の力だ！",           "うそ…",                         "もう一度、最初からやり直そう。",
    "ただいま〜",                     "おかえりなさい。ごはんできてるよ。",
};

// Magenta inside, a pink fringe, a dark antialiased outline; panels and hatching around.
raster::RgbImage make_page() {
  raster::RgbImage img(bench::kPageW, bench::kPageH, 250);
  for (int k = 0; k < bench::kPageW + bench::kPageH; k += 31)
    for (int t = 0; t < bench::kPageH; ++t) {
      const int x = k - t;
      if (x >= 0 && x < bench::kPageW) {
        uint8_t* p = img.at(x, t);
        p[0] = p[1] = p[2] = 190;
      }
    }
  raster::draw_rect_outline(img, 100, 100, 2379, 1700, 10, {20, 20, 20});
  raster::draw_rect_outline(img, 100, 1800, 2379, 3407, 10, {20, 20, 20});
  for (const Ellipse& e : kBubbles) {
    for (int y = static_cast<int>(e.cy - e.ry) - 2; y <= static_cast<int>(e.cy + e.ry) + 2; ++y)
      for (int x = static_cast<int>(e.cx - e.rx) - 2; x <= static_cast<int>(e.cx + e.rx) + 2; ++x) {
        const double dx = x + 0.5 - e.cx, dy = y + 0.5 - e.cy;
        const double d = (std::sqrt(dx * dx / (e.rx * e.rx) + dy * dy / (e.ry * e.ry)) - 1) * std::min(e.rx, e.ry);
        if (d > 1) continue;
        uint8_t* p = img.at(x, y);
        double r = 255, g = 0, b = 255;
        if (d > -9) {  // fringe fading to paper
          const double t = std::clamp((d + 9) / 3, 0.0, 1.0);
          r = 255 - 20 * t, g = 235 * t, b = 255 - 20 * t;
        }
        const double cover = std::clamp(3.5 - std::abs(d + 3), 0.0, 1.0);  // 6-pixel outline
        p[0] = static_cast<uint8_t>(std::lround(r + (20 - r) * cover));
        p[1] = static_cast<uint8_t>(std::lround(g + (20 - g) * cover));
        p[2] = static_cast<uint8_t>(std::lround(b + (20 - b) * cover));
      }
  }
  return img;
}

const std::vector<uint8_t>& page_jpeg() {
  static const std::vector<uint8_t> bytes = raster::encode_jpeg(make_page(), 95);
  return bytes;
}

using bench::font;

std::vector<typeset::DialogueEntry> dialogue() {
  std::vector<typeset::DialogueEntry> v;
  for (const std::string& t : kLines) v.push_back({t, std::string(), std::monostate{}, std::nullopt});
  return v;
}

void BM_TypesetPage(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = page_jpeg();
  const auto texts = dialogue();
  size_t lettered = 0;
  for (auto _ : state) {
    typeset::Console log;
    typeset::LetteredPage r =
        typeset::letter_page(raster::decode_image(jpeg.data(), jpeg.size()), texts, typeset::font_style(font()), false, false, log,
                             std::max(1u, std::thread::hardware_concurrency()));
    std::vector<uint8_t> out = raster::encode_jpeg(r.page, 95);
    benchmark::DoNotOptimize(out.data());
    lettered = static_cast<size_t>(std::count_if(r.rows.begin(), r.rows.end(), [](auto& x) { return x.size.has_value(); }));
  }
  state.counters["bubbles_lettered"] = static_cast<double>(lettered);
}
BENCHMARK(BM_TypesetPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same page decoded and encoded at quality 95 by TurboJPEG.
void BM_CodecOnly(benchmark::State& state) { bench::run_codec_only(state, page_jpeg()); }
BENCHMARK(BM_CodecOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A folder of eight pages and its script, made once.
const fs::path& folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "typeset_page_bench";
    fs::remove_all(d);
    fs::create_directories(d);
    std::string yaml = "pages:\n";
    for (int p = 1; p <= 8; ++p) {
      const std::string name = "P00" + std::to_string(p) + ".jpg";
      std::ofstream(d / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(page_jpeg().data()), static_cast<std::streamsize>(page_jpeg().size()));
      yaml += "  - page: " + std::to_string(p) + "\n    panels:\n      - dialogue:\n";
      for (const std::string& t : kLines) yaml += "          - text: \"" + t + "\"\n";
    }
    std::ofstream(d / "script.yaml") << yaml;
    return d;
  }();
  return dir;
}

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

void BM_TypesetFolder(benchmark::State& state) {
  typeset::BatchOptions o;
  o.image_dir = folder().string();
  o.yaml = (folder() / "script.yaml").string();
  o.font = font();
  o.jobs = static_cast<int>(state.range(0));
  NullBuffer nb;
  std::ostream null(&nb);
  for (auto _ : state) {
    if (typeset::run_batch(o, null, null) != 0) state.SkipWithError("the batch command failed");
  }
}
// A run takes most of a second, so a single timed run mostly measured the
// first one (helper threads starting, their buffers touched for the first
// time) and the machine's noise: warm up, then time several runs, three times.
BENCHMARK(BM_TypesetFolder)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->MinWarmUpTime(1.0)
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
