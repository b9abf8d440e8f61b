// Fitting one 40-character dialogue line into a 300 x 400 box at the automatic size
// (64 down to the size that fits), with character breaking as the reference and
// with phrase breaking, whose phrases are found once for the whole size search.
#include <benchmark/benchmark.h>

#include <string>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/fit_text.h"

namespace {

const char* const kFont = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
// 40 characters: kanji, kana, 、。 and ！.
const std::string kLine = "明日は遅刻するから先に行っててね。あとで駅前の喫茶店に集まって相談しよう、約束！";

void BM_FitText(benchmark::State& state, typeset::Breaking breaking) {
  typeset::TextStyle style = typeset::font_style(kFont);
  style.breaks.breaking = breaking;
  int size = 0;
  size_t cols = 0;
  for (auto _ : state) {
    const std::vector<typeset::Cell> cells = typeset::build_cells(kLine, style.cells);
    const auto layout = typeset::fit_layout(cells, 300, 400, style);
    size = layout ? layout->size : 0;
    cols = layout ? layout->cols.size() : 0;
    benchmark::DoNotOptimize(cols);
  }
  state.counters["size"] = size;
  state.counters["cols"] = static_cast<double>(cols);
}
BENCHMARK_CAPTURE(BM_FitText, char, typeset::Breaking::Char)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitText, phrase, typeset::Breaking::Phrase)->Unit(benchmark::kMicrosecond);

}  // namespace
