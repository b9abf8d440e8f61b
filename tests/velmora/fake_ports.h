// Recording fakes of the editor's ports for model tests. The view refuses a
// widget, variable or panel name the window does not have, with the window's
// own std::out_of_range, so a misspelt name fails here as it would on screen.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmora/model/ports.h"
#include "velmora/model/ui_names.h"

namespace velmora_test {

using velmora::Answer;
using velmora::CanvasItem;
using velmora::CanvasSize;

// Setters keep the latest value under the widget's name, while the log and the shown images pile
// up in order, so a test reads the outcome straight from the public fields. A new method that
// takes a widget name must pass it through `widget()`, or misspelt names would go unnoticed.
class FakeView : public velmora::View {
 public:
  // One `canvas_show_image` call: `w` and `h` are the size of the image itself, the other four
  // numbers are the arguments as passed. `image` stays empty unless `keep_images` was on at the
  // time of the call.
  struct Shown {
    int w, h, ox, oy, sw, sh;
    raster::RgbImage image;
  };

  std::vector<std::string> log;
  std::map<std::string, std::string> text, content, vars, fg, bg;
  std::map<std::string, bool> panels;  // shown or hidden, by the last call
  std::string focused;
  std::map<std::string, bool> enabled;
  std::map<std::string, std::vector<std::string>> rows;
  std::map<std::string, int> selected;
  std::vector<Shown> shown;
  // One element for each `canvas_draw` call since the last image or clear.
  std::vector<std::vector<CanvasItem>> drawn;
  int clears = 0;
  CanvasSize size{800, 600};
  double scroll_x = 0, scroll_y = 0;
  bool keep_images = false;  // copy every shown image (off: sizes only)

  void append_log(const std::string& line) override { log.push_back(line); }
  void set_text(const std::string& w, const std::string& t) override { text[widget(w)] = t; }
  void set_foreground(const std::string& w, const std::string& c) override { fg[widget(w)] = c; }
  void set_background(const std::string& w, const std::string& c) override { bg[widget(w)] = c; }
  void set_enabled(const std::string& w, bool e) override { enabled[widget(w)] = e; }
  void set_text_content(const std::string& w, const std::string& t) override { content[widget(w)] = t; }
  // A widget whose content was never set reads as an empty string.
  std::string text_content(const std::string& w) override { return content[widget(w)]; }
  void set_var(const std::string& v, const std::string& value) override {
    if (!velmora::ui::is_variable(v)) throw std::out_of_range(velmora::ui::no_variable(v));
    vars[v] = value;
  }
  void set_list_rows(const std::string& l, const std::vector<std::string>& r) override {
    rows[widget(l)] = r;
    // New rows drop the selection, so code that refills a list has to select its row again
    // afterwards.
    selected[l] = -1;
  }
  // The colours are not recorded; only the list's name is checked.
  void set_list_row_colors(const std::string& l, int, const std::string&, const std::string&) override { widget(l); }
  void select_list_row(const std::string& l, int row) override { selected[widget(l)] = row; }
  int selected_list_row(const std::string& l) override {
    // Looks up without inserting. -1 means no selection, whether the list was never filled or has
    // just been refilled.
    auto it = selected.find(widget(l));
    return it == selected.end() ? -1 : it->second;
  }
  void set_spin_range(const std::string& w, double, double, double) override { widget(w); }
  void show_panel(const std::string& p, bool shown_now) override {
    if (!velmora::ui::is_panel(p)) throw std::out_of_range(velmora::ui::no_panel(p));
    panels[p] = shown_now;
  }
  void focus(const std::string& w) override { focused = widget(w); }
  CanvasSize canvas_size() override { return size; }
  void canvas_scroll_offset(double& x, double& y) override {
    x = scroll_x;
    y = scroll_y;
  }
  void canvas_show_image(const raster::RgbImage& img, int ox, int oy, int sw, int sh) override {
    shown.push_back({img.width(), img.height(), ox, oy, sw, sh, keep_images ? img : raster::RgbImage()});
    // A new image discards the items drawn before it, so `drawn` describes only what lies over the
    // latest image. Draw calls must therefore follow the image they belong to.
    drawn.clear();
  }
  void canvas_draw(const std::vector<CanvasItem>& items) override { drawn.push_back(items); }
  void canvas_delete_tag(const std::string& tag) override {
    // Removes items but keeps the batches, even emptied ones, so the size of `drawn` still counts
    // the draw calls.
    for (auto& batch : drawn) std::erase_if(batch, [&](const CanvasItem& it) { return it.tag == tag; });
  }
  void canvas_clear() override {
    ++clears;
    drawn.clear();
  }

  // Log lines from position `from` on.
  std::vector<std::string> log_since(size_t from) const {
    // The clamp covers a log that became shorter than the mark: with 3 lines and `from` at 5 the
    // range starts at the end and the result is empty.
    return std::vector<std::string>(log.begin() + static_cast<long>(std::min(from, log.size())), log.end());
  }

 private:
  // The name itself, when the window has such a widget; the window's failure otherwise.
  static const std::string& widget(const std::string& name) {
    if (!velmora::ui::is_widget(name)) throw std::out_of_range(velmora::ui::no_widget(name));
    return name;
  }
};

// Answers are queued before the action and taken from the front. Each call is added to `asked`
// first, so a question is on record even when no answer was left for it.
class FakeDialogs : public velmora::Dialogs {
 public:
  struct Asked {
    std::string kind, title, message;
  };
  std::deque<Answer> yes_no_cancel;   // answers, oldest first (empty: fails the test)
  std::deque<bool> ok_cancel;
  std::deque<std::optional<std::string>> folders;
  std::vector<Asked> asked;

  Answer ask_yes_no_cancel(const std::string& title, const std::string& message) override {
    asked.push_back({"yes_no_cancel", title, message});
    if (yes_no_cancel.empty()) {
      // Cancel lets the code under test carry on, and the flag tells the test that the question
      // was not planned.
      unexpected = true;
      return Answer::Cancel;
    }
    Answer a = yes_no_cancel.front();
    yes_no_cancel.pop_front();
    return a;
  }
  bool ask_ok_cancel(const std::string& title, const std::string& message) override {
    asked.push_back({"ok_cancel", title, message});
    if (ok_cancel.empty()) {
      unexpected = true;
      return false;
    }
    bool a = ok_cancel.front();
    ok_cancel.pop_front();
    return a;
  }
  void show_warning(const std::string& title, const std::string& message) override {
    asked.push_back({"warning", title, message});
  }
  void show_error(const std::string& title, const std::string& message) override {
    asked.push_back({"error", title, message});
  }
  std::optional<std::string> choose_folder(const std::string& title, const std::string& initial) override {
    asked.push_back({"folder", title, initial});
    // Unlike the two questions above, an empty queue here counts as a cancelled chooser and does
    // not set `unexpected`.
    if (folders.empty()) return std::nullopt;
    auto f = folders.front();
    folders.pop_front();
    return f;
  }
  std::deque<std::optional<raster::Rgb>> colors;  // the chooser's answers; none left: cancelled
  std::optional<raster::Rgb> choose_color(const std::string& title, raster::Rgb) override {
    asked.push_back({"color", title, ""});
    if (colors.empty()) return std::nullopt;
    auto c = colors.front();
    colors.pop_front();
    return c;
  }
  bool unexpected = false;  // a question came without a prepared answer
};

// Has no clock: the delay is stored for tests to inspect, and a job runs only when `run_all` is
// called.
class FakeScheduler : public velmora::Scheduler {
 public:
  struct Job {
    int ms;
    std::function<void()> fn;
  };
  // Ordered by id, so jobs run in the order they were scheduled, whatever their delays.
  std::map<JobId, Job> jobs;
  JobId next = 1;
  int cancelled = 0;

  JobId after(int ms, std::function<void()> fn) override {
    jobs[next] = {ms, std::move(fn)};
    return next++;
  }
  // `erase` returns 0 or 1, so cancelling a job that has already run or been cancelled is harmless
  // and not counted.
  void cancel(JobId job) override { cancelled += static_cast<int>(jobs.erase(job)); }
  // Runs every pending job (jobs they schedule wait for the next call).
  void run_all() {
    // The jobs are moved out first because a callback may call `after` or `cancel`, which would
    // otherwise change the map during the loop. It also means that a job cannot cancel another one
    // of the same run.
    auto now = std::move(jobs);
    jobs.clear();
    for (auto& [id, job] : now) job.fn();
  }
};

}  // namespace velmora_test
