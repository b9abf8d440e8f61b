// Showing a fitted page on the canvas, as every render does: reduce the
// 2480 x 3508 page to fit a 1100 x 900 canvas and push it into the canvas's
// photo (already of that size), then let Tk redraw. The reference is OpenCV's
// area resize to the same size alone, without any display work.
// BM_PreviewRender: the editor's whole render of the region being edited on
// that page and canvas, against BM_Blit (target at most 1.5x, moonshot 1.2x):
// /text a clicked 900 x 600 bubble relettered with a 20-character line,
// /bubble a placed 600 x 400 bubble with a tail and its line (built bubble cached).
// Needs a display: `make bench` runs it under xvfb-run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "raster/codecs.h"
#include "raster/resize.h"
#include "velmora/model/orinaka.h"
#include "support/bench_support.h"
#include "velmora/model/ui_names.h"
#include "velmora/tk/tk_host.h"
#include "velmora/tk/tk_view.h"

namespace {

constexpr int kCanvasW = 1100, kCanvasH = 900;
using bench::kFitH;
using bench::kFitW;
using bench::synthetic_page;

// A Tk interpreter showing one kCanvasW x kCanvasH canvas, registered as the
// page canvas of `view`; null (the benchmark skipped) without a display.
std::unique_ptr<velmora::tk::TkHost> canvas_host(benchmark::State& state, std::unique_ptr<velmora::tk::TkView>& view) {
  velmora::tk::TkHost::find_executable("/proc/self/exe");
  std::unique_ptr<velmora::tk::TkHost> host;
  try {
    host = std::make_unique<velmora::tk::TkHost>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
  view = std::make_unique<velmora::tk::TkView>(*host);
  host->call({"canvas", ".c", "-width", std::to_string(kCanvasW), "-height", std::to_string(kCanvasH),
              "-highlightthickness", "0"});
  host->call({"pack", ".c"});
  view->name(velmora::ui::canvas, ".c");
  host->update();
  return host;
}

void BM_Blit(benchmark::State& state) {
  std::unique_ptr<velmora::tk::TkView> view_ptr;
  std::unique_ptr<velmora::tk::TkHost> host = canvas_host(state, view_ptr);
  if (!host) return;
  velmora::tk::TkView& view = *view_ptr;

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

// The editor's view for the benchmark: the canvas is the real Tk canvas, the
// other widgets are not there and their calls are dropped.
class CanvasOnlyView : public velmora::View {
 public:
  explicit CanvasOnlyView(velmora::tk::TkView& tk) : tk_(tk) {}
  void append_log(const std::string&) override {}
  void set_text(const std::string&, const std::string&) override {}
  void set_foreground(const std::string&, const std::string&) override {}
  void set_background(const std::string&, const std::string&) override {}
  void set_enabled(const std::string&, bool) override {}
  void set_text_content(const std::string& w, const std::string& t) override { content_[w] = t; }
  std::string text_content(const std::string& w) override { return content_[w]; }
  void set_var(const std::string&, const std::string&) override {}
  void set_list_rows(const std::string&, const std::vector<std::string>&) override {}
  void set_list_row_colors(const std::string&, int, const std::string&, const std::string&) override {}
  void select_list_row(const std::string&, int) override {}
  int selected_list_row(const std::string&) override { return -1; }
  void show_panel(const std::string&, bool) override {}
  void focus(const std::string&) override {}
  velmora::CanvasSize canvas_size() override { return tk_.canvas_size(); }
  void canvas_scroll_offset(double& x, double& y) override { tk_.canvas_scroll_offset(x, y); }
  void canvas_show_image(const raster::RgbImage& img, int ox, int oy, int sw, int sh) override {
    tk_.canvas_show_image(img, ox, oy, sw, sh);
  }
  void canvas_draw(const std::vector<velmora::CanvasItem>& items) override { tk_.canvas_draw(items); }
  void canvas_delete_tag(const std::string& tag) override { tk_.canvas_delete_tag(tag); }
  void canvas_clear() override { tk_.canvas_clear(); }

 private:
  velmora::tk::TkView& tk_;
  std::map<std::string, std::string> content_;
};

struct NoDialogs : velmora::Dialogs {
  velmora::Answer ask_yes_no_cancel(const std::string&, const std::string&) override { return velmora::Answer::No; }
  bool ask_ok_cancel(const std::string&, const std::string&) override { return true; }
  void show_warning(const std::string&, const std::string&) override {}
  void show_error(const std::string&, const std::string&) override {}
  std::optional<std::string> choose_folder(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<raster::Rgb> choose_color(const std::string&, raster::Rgb) override { return std::nullopt; }
};

// Timers never fire: every render in the loop is the benchmark's own.
struct NoTimers : velmora::Scheduler {
  JobId after(int, std::function<void()>) override { return 1; }
  void cancel(JobId) override {}
};

void BM_PreviewRender(benchmark::State& state, bool bubble) {
  std::unique_ptr<velmora::tk::TkView> tk_ptr;
  std::unique_ptr<velmora::tk::TkHost> host = canvas_host(state, tk_ptr);
  if (!host) return;
  velmora::tk::TkView& tk = *tk_ptr;

  char dir_template[] = "/tmp/preview_bench_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  raster::write_jpeg(dir + "/P001.jpg", bench::bubble_page(), 95);
  CanvasOnlyView view(tk);
  NoDialogs dialogs;
  NoTimers timers;
  velmora::Orinaka w(view, dialogs, timers, {}, dir + "/settings.json");
  w.find_default_font = [] { return bench::font(); };
  w.start();
  w.load_folder(dir);
  view.set_text_content(velmora::ui::txt_dialogue, "先生、教室の鍵を知りませんか？ここに置いたはず");  // 20+ characters
  if (bubble) {
    w.set_control(velmora::ui::var_mode, velmora::MODE_BUBBLE);
    w.on_mode_change(true);
    w._new_bubble({1500, 2700, 600, 400});
  } else {
    const bench::Bubble& b = bench::kPageBubbles[0];
    w._detect_bubble_at(b.cx - b.rx / 2 - 30, b.cy);
  }
  if (!w.page.region) {
    state.SkipWithError("no region to render");
    return;
  }
  w.render_preview();  // the bubble is built once; typing renders it again
  host->update();
  for (auto _ : state) {
    w.render_preview();
    host->eval("update idletasks");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_PreviewRender, text, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewRender, bubble, true)->Unit(benchmark::kMillisecond);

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
