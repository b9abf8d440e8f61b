// Fitting one 40-character dialogue line into a 300 x 400 box at the automatic size
// (64 down to the size that fits), with character breaking as the reference and
// with phrase breaking, whose phrases are found once for the whole size search.
//
// BM_FitText letters a line whose phrases fit the same five columns at the same size
// as its characters: the pair measures what finding and honouring phrases costs.
// BM_FitTextSmallerSize letters a line whose phrases need a sixth column at the size
// where its characters fit, so the search goes on to six smaller sizes: there the
// difference is mostly those extra sizes, the layout being another one.
#include <benchmark/benchmark.h>

#include <string>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/fit_text.h"

namespace {

const char* const kFont = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
// 40 characters each: kanji, kana, 、。 and ！.
const std::string kLine = "この町に来てもう三年になるけれど、こんなに綺麗な夕焼けを見たのは本当に初めてだ。";
const std::string kTighterLine = "明日は遅刻するから先に行っててね。あとで駅前の喫茶店に集まって相談しよう、約束！";

void fit(benchmark::State& state, const std::string& line, typeset::Breaking breaking) {
  typeset::TextStyle style = typeset::font_style(kFont);
  style.breaks.breaking = breaking;
  int size = 0;
  size_t cols = 0;
  for (auto _ : state) {
    const std::vector<typeset::Cell> cells = typeset::build_cells(line, style.cells);
    const auto layout = typeset::fit_layout(cells, 300, 400, style);
    size = layout ? layout->size : 0;
    cols = layout ? layout->cols.size() : 0;
    benchmark::DoNotOptimize(cols);
  }
  state.counters["size"] = size;
  state.counters["cols"] = static_cast<double>(cols);
}

void BM_FitText(benchmark::State& state, typeset::Breaking breaking) { fit(state, kLine, breaking); }
void BM_FitTextSmallerSize(benchmark::State& state, typeset::Breaking breaking) {
  fit(state, kTighterLine, breaking);
}
BENCHMARK_CAPTURE(BM_FitText, char, typeset::Breaking::Char)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitText, phrase, typeset::Breaking::Phrase)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitTextSmallerSize, char, typeset::Breaking::Char)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitTextSmallerSize, phrase, typeset::Breaking::Phrase)->Unit(benchmark::kMicrosecond);

}  // namespace
