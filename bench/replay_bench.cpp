// Replay and saving of a page on an A4 page at 300 dpi, beside the codec
// reference in the same run:
//   BM_ReplayPage/50: 50 mixed records replayed onto the base image (bubble
//   interiors erased through their masks, dragged rectangles, bubbles of every
//   shape with tails, all lettered), as the editor does after every apply,
//   undo and redo. Target at most 2x BM_CodecOnly, moonshot 1.5x.
//   BM_ReplayPageCold/50: the same by a fresh replayer, as at page open and in
//   --render: the masks are decoded from their text too.
//   BM_SavePage: the whole save of that page (replay, quality-95 encode, the
//   record file, the archive and the renames, on a temporary folder).
//   Target at most 2.5x BM_CodecOnly.
//   BM_CodecOnly: TurboJPEG decode and quality-95 encode of the page.
//   BM_ExportPsd/20, BM_ExportOra/20: the layered file of the page with its
//   first 20 records (the replay into layers, the encoding and the atomic
//   write), as the export button makes it. Targets at most 1.5x and 3x
//   BM_SavePage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/codecs.h"
#include "raster/draw.h"
#include "raster/file_io.h"
#include "support/bench_support.h"
#include "typeset_bubbles/font_discovery.h"
#include "export/layered_files.h"
#include "velmora/model/archive.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/page_image_file.h"
#include "velmora/model/record_file.h"
#include "velmora/model/region.h"
#include "velmora/model/replay.h"
#include "velmora/model/shape_params.h"
#include "velmora/model/shape_tables.h"

namespace {

namespace fs = std::filesystem;
using velmora::Json;

using bench::font;

const raster::RgbImage& base_page() {
  static const raster::RgbImage page = bench::synthetic_page();
  return page;
}

const std::vector<uint8_t>& page_jpeg() {
  static const std::vector<uint8_t> bytes = raster::encode_jpeg(base_page(), 95);
  return bytes;
}

const char* const kLines[] = {
    "おはよう！今日はいい天気だね。", "そうだね、散歩にでも行こうか？", "待って、12時までには戻らないと…",
    "これが*本当*の力だ！", "うそ…", "もう一度、最初からやり直そう。", "ただいま〜", "おかえりなさい。",
    "静かに\nしないと…", "――その日、事件は起きた。"};

velmora::Lettering lettering(int i) {
  velmora::Lettering l;
  l.text = kLines[i % 10];
  l.bold = i % 4 == 0;
  l.font_path = font();
  return l;
}

// An elliptic bubble interior of w x h at (x, y), as a clicked bubble's mask.
Json detect_record(int i, int x, int y, int w, int h) {
  raster::Mask m(bench::kPageW, bench::kPageH);
  raster::fill_ellipse(m, x + w / 2.0, y + h / 2.0, w / 2.0, h / 2.0, {1});
  return velmora::make_text_record(velmora::SEL_MASK, {x + w / 6, y + h / 6, w * 2 / 3, h * 2 / 3}, {248, 246, 240},
                                   velmora::encode_mask(m), lettering(i));
}

Json rect_record(int i, int x, int y, int w, int h) {
  return velmora::make_text_record(velmora::SEL_RECT, {x, y, w, h}, {255, 255, 255}, std::nullopt, lettering(i));
}

Json bubble_record(int i, int x, int y, int w, int h, const char* shape) {
  velmora::ShapeControls c;
  c.shape = shape;
  c.tail_style = shapes::DEFAULT_TAIL_STYLE.at(shape);
  c.adjustment = velmora::shape_spec(shape)->editor_default;
  return velmora::make_bubble_record({x, y, w, h}, std::array<int, 2>{x + w / 2 + 40, y + h + 120}, 1000 + i,
                                     {255, 255, 255}, {20, 20, 20}, lettering(i), velmora::make_shape_params(c, {}),
                                     velmora::text_layout_record({}));
}

// 20 clicked bubbles, 15 rectangles, 15 new bubbles (three of each shape),
// 300 x 200 to 900 x 600 pixels, spread over the page in a grid.
const velmora::EditList& records() {
  static const velmora::EditList list = [] {
    const char* shapes[] = {"normal", "oval", "thought", "shout", "narration"};
    velmora::EditList out;
    for (int i = 0; i < 50; ++i) {
      const int w = 300 + (i * 120) % 600, h = 200 + (i * 80) % 400;
      const int x = 40 + (i % 5) * 480 - (w > 440 ? (w - 440) : 0) / 2;
      const int y = 40 + (i / 5) * 340;
      const int cx = std::clamp(x, 0, bench::kPageW - w), cy = std::clamp(y, 0, bench::kPageH - h);
      Json rec = i % 10 < 4   ? detect_record(i, cx, cy, w, h)
                 : i % 10 < 7 ? rect_record(i, cx, cy, w / 2, h / 2)
                              : bubble_record(i, cx, cy, w, h, shapes[i % 5]);
      out.push_back(velmora::make_record(std::move(rec)));
    }
    return out;
  }();
  return list;
}

void BM_ReplayPage(benchmark::State& state) {
  const velmora::EditList& all = records();
  velmora::EditList edits(all.begin(), all.begin() + state.range(0));
  velmora::ReplayDefaults defaults;
  defaults.font_path = font();
  // The editor keeps one replayer and one committed image for its whole run.
  static velmora::Replayer replayer;
  static raster::RgbImage committed;
  // The page was opened first: that replay decoded the masks.
  size_t failed = replayer.replay(base_page(), edits, std::nullopt, defaults, committed).size();
  for (auto _ : state) {
    failed = replayer.replay(base_page(), edits, std::nullopt, defaults, committed).size();
    benchmark::DoNotOptimize(committed.data());
  }
  if (failed) state.SkipWithError("records failed to replay");
}
BENCHMARK(BM_ReplayPage)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same replay by a fresh replayer each time, as opening the page or
// re-rendering a folder does it: every mask is decoded from its text.
void BM_ReplayPageCold(benchmark::State& state) {
  const velmora::EditList& all = records();
  velmora::EditList edits(all.begin(), all.begin() + state.range(0));
  velmora::ReplayDefaults defaults;
  defaults.font_path = font();
  raster::RgbImage committed;
  size_t failed = 0;
  for (auto _ : state) {
    velmora::Replayer replayer;
    failed = replayer.replay(base_page(), edits, std::nullopt, defaults, committed).size();
    benchmark::DoNotOptimize(committed.data());
  }
  if (failed) state.SkipWithError("records failed to replay");
}
BENCHMARK(BM_ReplayPageCold)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePage(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "replay_bench_save";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string image = (dir / "P001.jpg").string();
  raster::write_file_atomic((dir / "P001.jpg").string(), page_jpeg());
  const velmora::EditList& edits = records();
  velmora::ReplayDefaults defaults;
  defaults.font_path = font();
  static velmora::Replayer replayer;  // warm, as the editor's is when it saves
  static raster::RgbImage committed;
  replayer.replay(base_page(), edits, std::nullopt, defaults, committed);
  for (auto _ : state) {
    velmora::PageSave save;
    save.folder = dir.string();
    save.page = 1;
    save.image_path = image;
    save.record_path = (dir / "P001.edits.json").string();
    replayer.replay(base_page(), edits, std::nullopt, defaults, committed);
    save.image_bytes = velmora::encode_page_image(image, committed);
    save.record_text = velmora::record_file_text("P001_old.jpg", edits);
    benchmark::DoNotOptimize(velmora::save_page_files(save));
    // The archive would grow by a pair every save; keep it at the first
    // version, as a page saved a few times has it.
    state.PauseTiming();
    for (const char* name : {"P001_old2.jpg", "P001_old2.edits.json"}) fs::remove(dir / "旧版" / name);
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SavePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void export_layers(benchmark::State& state, layered::Formats format) {
  const fs::path dir = fs::temp_directory_path() / "replay_bench_export";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const velmora::EditList& all = records();
  const velmora::EditList edits(all.begin(), all.begin() + state.range(0));
  velmora::ReplayDefaults defaults;
  defaults.font_path = font();
  static velmora::Replayer replayer;  // warm, as the editor's is
  raster::RgbImage merged;
  std::vector<velmora::ReplayFailure> failures;
  replayer.replay(base_page(), edits, std::nullopt, defaults, merged);
  for (auto _ : state) {
    layered::LayeredPage page;
    page.groups = replayer.replay_layers(base_page(), edits, defaults, merged, failures);
    page.base = &base_page();
    page.merged = &merged;
    benchmark::DoNotOptimize(layered::write_layered_files(dir.string(), "P001", page, format));
  }
  if (!failures.empty()) state.SkipWithError("records failed to replay");
  fs::remove_all(dir);
}

void BM_ExportPsd(benchmark::State& state) { export_layers(state, layered::Formats::Psd); }
BENCHMARK(BM_ExportPsd)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportOra(benchmark::State& state) { export_layers(state, layered::Formats::Ora); }
BENCHMARK(BM_ExportOra)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// One bubble interior of 900 x 600 on the page, as a record stores it: the
// encoding an apply pays and the decoding a page open pays.
const raster::Mask& bubble_mask() {
  static const raster::Mask m = [] {
    raster::Mask mask(bench::kPageW, bench::kPageH);
    raster::fill_ellipse(mask, 1200, 1700, 450, 300, {1});
    return mask;
  }();
  return m;
}

void BM_EncodeMask(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) bytes = velmora::encode_mask(bubble_mask())->size();
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeMask)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeMask(benchmark::State& state) {
  const std::string text = *velmora::encode_mask(bubble_mask());
  for (auto _ : state) benchmark::DoNotOptimize(velmora::decode_mask_runs(text, velmora::MaskSize{bench::kPageW, bench::kPageH}));
}
BENCHMARK(BM_DecodeMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same page decoded and encoded at quality 95 by TurboJPEG.
void BM_CodecOnly(benchmark::State& state) { bench::run_codec_only(state, page_jpeg()); }
BENCHMARK(BM_CodecOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
