#include "velmora/model/font_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using typeset::FontEntry;
using velmora::FontListFill;
using velmora::FontScan;
using velmora::FontScanResult;
using velmora::SyncQueue;

namespace typeset {
void PrintTo(const FontEntry& e, std::ostream* os) { *os << "{" << e.name << ", " << e.path << ", " << e.index << "}"; }
}  // namespace typeset

namespace {

using Clock = std::chrono::steady_clock;

// Holds a lister inside the scan until the test opens it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, open = false;

  void pass() {
    std::unique_lock lock(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return entered; })) << "the scan never started";
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

const std::vector<FontEntry> kTwo = {{"IPAexGothic", "/f/ipaexg.ttf", 0}, {"Noto Sans CJK JP", "/f/noto.ttc", 0}};

// A lister that waits at the gate, then returns `entries`. It shares the gate,
// so the gate's use count falls back to 1 once the scan thread has let go of it.
velmora::FontLister gated(std::shared_ptr<Gate> gate, std::vector<FontEntry> entries = kTwo) {
  return [gate, entries] {
    gate->pass();
    return entries;
  };
}

// Polls like the window does until the result is there (10 s at most).
std::optional<FontScanResult> poll(SyncQueue<FontScanResult>& q) {
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    if (auto r = q.try_get()) return r;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// Waits until only the test holds `p` (the scan thread has ended).
bool wait_sole_owner(const std::shared_ptr<Gate>& p) {
  const auto deadline = Clock::now() + 10s;
  while (p.use_count() > 1) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

// ---- the scan thread ----------------------------------------------------------------

TEST(FontScan, OneResultArrivesThroughTheQueueFromAnotherThread) {
  SyncQueue<FontScanResult> q;
  int calls = 0;
  std::thread::id ran_on;
  FontScan scan;
  EXPECT_FALSE(scan.started());
  EXPECT_TRUE(scan.start(q, [&] {
    ++calls;
    ran_on = std::this_thread::get_id();
    return kTwo;
  }));
  EXPECT_TRUE(scan.started());
  EXPECT_FALSE(scan.start(q, [&] {
    ++calls;
    return kTwo;
  }));  // one scan per window

  auto r = poll(q);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fonts, kTwo);
  EXPECT_FALSE(r->error);
  scan.disown();  // the scan has ended: joined
  EXPECT_FALSE(q.try_get());
  EXPECT_EQ(calls, 1);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(FontScan, SlowScanDoesNotBlockPolling) {
  SyncQueue<FontScanResult> q;
  auto gate = std::make_shared<Gate>();
  FontScan scan;
  scan.start(q, gated(gate));
  gate->wait_entered();
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    EXPECT_FALSE(q.try_get());
    EXPECT_LT(Clock::now() - t0, 500ms);
  }
  gate->release();
  auto r = poll(q);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fonts, kTwo);
}

TEST(FontScan, FailingScanGivesItsLineAndTheOneEntry) {
  struct Case {
    velmora::FontLister lister;
    std::string error;
  };
  const Case cases[] = {
      {[]() -> std::vector<FontEntry> { throw std::runtime_error("フォルダを読めません"); }, "フォルダを読めません"},
      {[]() -> std::vector<FontEntry> { throw 42; }, "unknown error"},
  };
  for (const Case& c : cases) {
    SyncQueue<FontScanResult> q;
    FontScan scan;
    scan.start(q, c.lister);
    auto r = poll(q);
    ASSERT_TRUE(r) << c.error;
    ASSERT_EQ(r->error, c.error);
    EXPECT_TRUE(r->fonts.empty());

    const FontListFill fill = velmora::font_list_fill(*r, "/usr/share/fonts/ipaexg.ttf", 2);
    EXPECT_EQ(fill.fonts, (std::vector<FontEntry>{{"ipaexg.ttf", "/usr/share/fonts/ipaexg.ttf", 0}}));
    EXPECT_EQ(fill.names, (std::vector<std::string>{"ipaexg.ttf"}));
    EXPECT_EQ(fill.selected, 0);
    EXPECT_EQ(fill.font_path, "/usr/share/fonts/ipaexg.ttf");
    EXPECT_EQ(fill.font_index, 0);
    EXPECT_EQ(fill.log, (std::vector<std::string>{"⚠️ フォント一覧を作れませんでした: " + c.error,
                                                  "🅰 この環境で使える日本語フォント 1種を読み込みました"}));
  }
}

TEST(FontScan, OwnerGoesAwayDuringASlowScan) {
  // The queue outlives the scan's owner, or goes with it (a put into the freed
  // queue is a use after free that the sanitizer reports).
  for (bool free_queue : {false, true}) {
    SCOPED_TRACE(free_queue ? "queue freed" : "queue kept");
    auto q = std::make_unique<SyncQueue<FontScanResult>>();
    auto gate = std::make_shared<Gate>();
    auto scan = std::make_unique<FontScan>();
    scan->start(*q, gated(gate));
    gate->wait_entered();

    // Should the owner wait for the scan, the gate opens after 2 s, so that the
    // test fails on the time instead of hanging.
    std::promise<void> owner_gone;
    std::thread watchdog([gate, gone = owner_gone.get_future()] {
      gone.wait_for(2s);
      gate->release();
    });
    const auto t0 = Clock::now();
    scan.reset();  // the scan is still held at the gate
    EXPECT_LT(Clock::now() - t0, 500ms);
    if (free_queue) q.reset();
    owner_gone.set_value();
    watchdog.join();

    ASSERT_TRUE(wait_sole_owner(gate)) << "the scan thread did not end (stuck on a freed queue?)";
    if (!free_queue) {
      EXPECT_FALSE(q->try_get());
    }
  }
}

TEST(FontScan, DefaultListerListsTheMachinesJapaneseFonts) {
  if (!fs::exists(testing_support::kIpaexGothic)) GTEST_SKIP() << "fonts-ipaexfont-gothic is not installed";
  SyncQueue<FontScanResult> q;
  FontScan scan;
  scan.start(q);
  auto r = poll(q);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->error);
  EXPECT_TRUE(std::any_of(r->fonts.begin(), r->fonts.end(),
                          [](const FontEntry& e) { return e.path == testing_support::kIpaexGothic; }));
}

// ---- filling the list ----------------------------------------------------------------

TEST(FontListFill, SelectsTheCurrentFontElseTheFirstEntry) {
  const std::string cwd = fs::current_path().string();
  const std::vector<FontEntry> fonts = {{"Alpha", "/f/a.ttf", 0},
                                        {"Beta", "/f/b.ttc", 0},
                                        {"Beta Bold", "/f/b.ttc", 1},
                                        {"Here", cwd + "/rel/c.ttf", 0}};
  struct Case {
    std::string path;
    int index;
    int selected;
  };
  const Case cases[] = {
      {"/f/b.ttc", 1, 2},         // path and face index
      {"/f/x/../b.ttc", 0, 1},    // compared as normalised absolute paths
      {"rel/./c.ttf", 0, 3},      // a relative path, from the working folder
      {"/f/b.ttc", 5, 0},         // a face the list lacks: the first entry
      {"/f/other.ttf", 0, 0},     // a start-up font not in the list
      {"", 0, 0},                 // no current font
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " #" + std::to_string(c.index));
    const FontListFill fill = velmora::font_list_fill({fonts, std::nullopt}, c.path, c.index);
    EXPECT_EQ(fill.fonts, fonts);
    EXPECT_EQ(fill.names, (std::vector<std::string>{"Alpha", "Beta", "Beta Bold", "Here"}));
    EXPECT_EQ(fill.selected, c.selected);
    EXPECT_EQ(fill.font_path, fonts[c.selected].path);
    EXPECT_EQ(fill.font_index, fonts[c.selected].index);
    EXPECT_EQ(fill.log, (std::vector<std::string>{"🅰 この環境で使える日本語フォント 4種を読み込みました"}));
  }
}

TEST(FontListFill, NothingFoundLeavesOneEntryForTheCurrentFont) {
  struct Case {
    std::string path;
    int index;
    FontEntry entry;
  };
  const Case cases[] = {
      {"/f/NotoSansCJK-Regular.ttc", 3, {"NotoSansCJK-Regular.ttc", "/f/NotoSansCJK-Regular.ttc", 0}},
      {"", 0, {"（なし）", "", 0}},
  };
  for (const Case& c : cases) {
    const FontListFill fill = velmora::font_list_fill({}, c.path, c.index);
    EXPECT_EQ(fill.fonts, std::vector<FontEntry>{c.entry});
    EXPECT_EQ(fill.names, std::vector<std::string>{c.entry.name});
    EXPECT_EQ(fill.selected, 0);
    EXPECT_EQ(fill.font_path, c.path);
    EXPECT_EQ(fill.font_index, 0);
    EXPECT_EQ(fill.log, (std::vector<std::string>{"🅰 この環境で使える日本語フォント 1種を読み込みました"}));
  }
}
