// Saves killed part way. A child process saves the open page through the
// window, as the save button does, and is killed with SIGKILL: before each of
// its file operations, half-way through each file it writes, and at a few
// hundred moments spread over a whole save. After every kill the page files
// under their own names are whole (the image decodes, the record file reads),
// and the next open of the folder leaves it holding exactly the old version or
// exactly the new one, the archive with it, every other file as it was.
// Opens killed part way are killed in turn, and the open after them still ends
// with the new version.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <stdlib.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>

#include "raster/codecs.h"
#include "velmora/model/record_file.h"
#include "velmora/model/save_journal.h"
#include "folder_tree.h"
#include "window_fixture.h"

using namespace velmora_test;
using testing_support::TempDir;
using velmora::FileOps;
using velmora::Json;

// Every kill forks the test, and a fork and the child's first writes cost in
// proportion to the memory the process holds and touches: a small quarantine
// keeps the sanitizer from holding hundreds of megabytes of freed blocks, and
// short allocation stacks spare each child most of its copies of the stack
// store. (Unused without the address sanitizer.)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4:malloc_context_size=5"; }

namespace {

// A fresh folder in memory (/dev/shm) when there is one: a kill tests the order
// of the file operations, not the disk, and the disk's flushes would make the
// hundreds of saves slow. Elsewhere a folder of the usual temporary place.
class WorkDir {
 public:
  WorkDir() {
    std::error_code ec;
    const fs::path shm("/dev/shm");
    if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) {
      std::string tmpl = (shm / "velmora-crash-XXXXXX").string();
      if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    if (path_.empty()) path_ = fallback_.emplace().path();
  }
  ~WorkDir() {
    std::error_code ec;
    if (!fallback_) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path().string(); }
  fs::path operator/(const std::string& name) const { return path() / name; }

 private:
  fs::path path_;
  std::optional<TempDir> fallback_;
};

using folder_tree::Tree;
using folder_tree::tree_of;
using folder_tree::reset_to;

// The names by which two trees differ, for a failure message.
std::string difference(const Tree& got, const Tree& want) {
  std::string out;
  for (const auto& [k, v] : got) {
    if (!want.count(k))
      out += " +" + k;
    else if (want.at(k) != v)
      out += " ~" + k;
  }
  for (const auto& [k, v] : want)
    if (!got.count(k)) out += " -" + k;
  return out;
}

Json white_square(int x) { return {{"kind", "text"}, {"box", {x, 2, 12, 10}}, {"erase", {255, 255, 255}}}; }
Json lettering(int x) {
  return {{"kind", "text"},  {"mode", "rect"},        {"box", {x, 40, 40, 60}},
          {"erase", {250, 250, 250}}, {"text", "あい"}, {"font_path", testing_support::kIpaexGothic}};
}

raster::RgbImage grey_page(uint8_t v) {
  raster::RgbImage img(160, 120);
  for (size_t i = 0; i < 3 * img.pixel_count(); ++i) img.data()[i] = static_cast<uint8_t>(v + (i / 3) % 17);
  return img;
}

// Files that only look like a save's: a user's own, never to be touched.
void plant_strangers(const fs::path& dir) {
  testing_support::write_text(dir / "notes.saving.txt", "a user's notes");
  testing_support::write_text(dir / "notes.txt.saving", "a user's notes too");
  testing_support::write_text(dir / "P001_old.jpg.saving", "not a page name");
  fs::create_directories(dir / "P002.png.saving");
}

enum class Outcome { Old, New, Neither };

// Where the child's save (or open) is killed.
struct Kill {
  int before_op = -1;      // killed when its file operation number `before_op` (from 0) is called
  bool cut_write = false;  // ... and, that being a write, after writing half its bytes
  double after_s = -1;     // else killed this long after it starts, when >= 0
};

class CrashSaveTest : public WindowTest {
 protected:
  WorkDir work;
  Tree old_tree, new_tree;
  std::string image_name;
  // A second window, which opens the folder after each kill as the editor does.
  FakeView view2;
  FakeDialogs dialogs2;
  FakeScheduler sched2;
  TempDir home2;
  std::unique_ptr<velmora::Orinaka> checker;
  std::vector<std::string> save_ops;  // the file operations of a whole save, described
  int journal_written = -1;           // the index of the journal's write among them

  // Opens the folder `work` holds, page 1 being `image`, and applies one more
  // record; then runs a whole save in a child to learn the new version (in
  // which the old image is `archived_as`) and its file operations.
  void prepare(const std::string& image, const std::string& archived_as) {
    image_name = image;
    plant_strangers(work.path());
    old_tree = tree_of(work.path());
    open_dir(work.path());
    ASSERT_EQ(open_page(), 1);
    ASSERT_FALSE(w->page.edits->empty()) << "the page opens with its records";
    w->page.edits->push_back(velmora::make_record(white_square(100)));
    w->rebuild_committed();
    w->_store_page_edits();
    w->page.dirty = true;

    view2.size = {200, 150};  // a small canvas: the checker's picture is never looked at
    checker = std::make_unique<velmora::Orinaka>(view2, dialogs2, sched2, velmora::CommandLine{},
                                                 (home2 / "settings.json").string());
    checker->find_default_font = [] { return std::string(testing_support::kIpaexGothic); };
    checker->font_lister = nullptr;
    checker->start();

    int status = 0;
    save_ops = run_save({}, &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the whole save in the child failed";
    new_tree = tree_of(work.path());
    ASSERT_NE(new_tree, old_tree);
    ASSERT_TRUE(new_tree.count(archived_as));
    EXPECT_EQ(new_tree.at(archived_as), old_tree.at(image));
    for (size_t i = 0; i < save_ops.size(); ++i)
      if (save_ops[i].find("write ") == 0 && save_ops[i].find(".saving.journal") != std::string::npos)
        journal_written = static_cast<int>(i);
    ASSERT_GE(journal_written, 2) << "the journal comes after both new files";
    reset_to(work.path(), old_tree);
  }

  // The file operations of `real`, each described on `report` (a pipe) as it
  // is called and the process killed as `kill` says.
  static FileOps killing(FileOps real, Kill kill, int report) {
    auto count = std::make_shared<int>(0);
    auto step = [=](const std::string& what) {
      const int n = (*count)++;
      if (report >= 0) {
        std::string line = what + "\n";
        if (::write(report, line.data(), line.size()) < 0) _exit(4);
      }
      return n == kill.before_op;
    };
    FileOps ops = real;
    ops.write_synced = [=](const std::string& p, std::string_view b) {
      if (step("write " + p)) {
        if (kill.cut_write) real.write_synced(p, b.substr(0, b.size() / 2));
        ::raise(SIGKILL);
      }
      real.write_synced(p, b);
    };
    ops.rename = [=](const std::string& from, const std::string& to) {
      if (step("rename " + from + " -> " + to)) ::raise(SIGKILL);
      real.rename(from, to);
    };
    ops.make_dir = [=](const std::string& p) {
      if (step("mkdir " + p)) ::raise(SIGKILL);
      real.make_dir(p);
    };
    ops.sync_dir = [=](const std::string& p) {
      if (step("sync " + p)) ::raise(SIGKILL);
      real.sync_dir(p);
    };
    ops.remove = [=](const std::string& p) {
      if (step("remove " + p)) ::raise(SIGKILL);
      return real.remove(p);
    };
    return ops;
  }

  // Runs `body` in a child with the window's file operations made `killing`;
  // the child tells when it starts. Returns the operations it reported, and
  // its wait status in `status`.
  std::vector<std::string> run_child(velmora::Orinaka& win, Kill kill, const std::function<void()>& body,
                                     int* status) {
    int report[2], ready[2];
    if (::pipe(report) != 0 || ::pipe(ready) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      ::close(report[0]);
      ::close(ready[0]);
      win.file_ops = killing(win.file_ops, kill, report[1]);
      if (::write(ready[1], "r", 1) != 1) _exit(4);
      body();
      _exit(0);
    }
    ::close(report[1]);
    ::close(ready[1]);
    char c;
    if (::read(ready[0], &c, 1) == 1 && kill.after_s >= 0) {
      const auto ns = static_cast<long>(kill.after_s * 1e9);
      timespec ts{ns / 1000000000L, ns % 1000000000L};
      ::nanosleep(&ts, nullptr);
      ::kill(pid, SIGKILL);
    }
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    ::close(ready[0]);
    ::waitpid(pid, status, 0);
    std::vector<std::string> ops;
    for (size_t at = 0, nl; (nl = said.find('\n', at)) != std::string::npos; at = nl + 1)
      ops.push_back(said.substr(at, nl - at));
    return ops;
  }

  std::vector<std::string> run_save(Kill kill, int* status) {
    return run_child(*w, kill, [this] {
      w->on_save();
      if (w->page.dirty) _exit(2);  // the save failed
    }, status);
  }

  static bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

  // Whether the folder holds a save's own files.
  bool has_leftovers() const {
    for (const auto& e : fs::directory_iterator(work.path())) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && (velmora::is_save_temporary_name(name) || velmora::is_save_journal_name(name)))
        return true;
    }
    return false;
  }

  // The page files as the kill left them: whole under their own names, and
  // the image missing only while a whole journal says where it went.
  void check_killed_state(const std::string& label) {
    const fs::path image = work / image_name;
    const fs::path record = work / (fs::path(image_name).stem().string() + ".edits.json");
    if (fs::exists(image)) {
      EXPECT_NO_THROW(raster::read_image(image.string())) << label << ": the page image is cut";
    } else {
      const fs::path journal = work / (image_name + velmora::SAVE_JOURNAL_SUFFIX);
      ASSERT_TRUE(fs::exists(journal)) << label << ": the page image is missing without a journal";
      EXPECT_EQ(velmora::read_save_journal(work.str(), testing_support::read_text(journal)).state,
                velmora::JournalState::Whole)
          << label;
    }
    if (fs::exists(record)) {
      std::vector<std::string> said;
      EXPECT_TRUE(velmora::load_edits_json(record.string(), [&](const std::string& l) { said.push_back(l); }))
          << label << ": the record file does not read: " << testing::PrintToString(said);
    }
  }

  // Opens the folder as the editor does and says which version it holds.
  Outcome open_and_judge(const std::string& label) {
    const bool leftovers = has_leftovers();
    const size_t mark = view2.log.size();
    checker->load_folder(work.str());
    const std::vector<std::string> lines = view2.log_since(mark);
    for (const std::string& l : lines) EXPECT_THAT(l, testing::Not(testing::StartsWith("⚠️"))) << label;
    if (leftovers) {
      EXPECT_THAT(lines, testing::Contains(testing::StartsWith("ℹ️ 中断"))) << label;
    }
    EXPECT_FALSE(has_leftovers()) << label;
    EXPECT_TRUE(checker->page_open() && checker->page_number() == 1) << label;
    const Tree now = tree_of(work.path());
    if (now == old_tree) return Outcome::Old;
    if (now == new_tree) return Outcome::New;
    ADD_FAILURE() << label << ": neither the old nor the new version; against the old:" << difference(now, old_tree)
                  << "; against the new:" << difference(now, new_tree);
    return Outcome::Neither;
  }

  // Kills the save before each of its file operations, and half-way through
  // each write: up to and during the journal's write the old version stays,
  // after it the new one comes. The opens after three of those kills are
  // killed in turn: with every rename to do, with the old files archived and
  // the page image missing, and with the new image in place but not its
  // record file.
  void kill_at_every_operation() {
    std::set<int> kill_opens_after = {journal_written + 1};
    for (int i = 0; i < static_cast<int>(save_ops.size()); ++i)  // killed before a new file's rename
      if (save_ops[i].rfind("rename ", 0) == 0 && save_ops[i].find(".saving -> ") != std::string::npos)
        kill_opens_after.insert(i);
    int kills = 0, open_kills = 0;
    for (int k = 0; k <= static_cast<int>(save_ops.size()); ++k) {
      for (bool cut : {false, true}) {
        const bool is_write = k < static_cast<int>(save_ops.size()) && save_ops[k].rfind("write ", 0) == 0;
        if (cut && !is_write) continue;
        const std::string label =
            (cut ? "half-way through " : "before ") + (k < static_cast<int>(save_ops.size()) ? save_ops[k] : "the end");
        int status = 0;
        run_save({k, cut, -1}, &status);
        ++kills;
        if (k < static_cast<int>(save_ops.size())) {
          EXPECT_TRUE(killed(status)) << label;
        } else {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label;
        }
        check_killed_state(label);
        const Tree killed_state = tree_of(work.path());
        const Outcome want = k <= journal_written ? Outcome::Old : Outcome::New;
        EXPECT_EQ(open_and_judge(label), want) << label;
        if (!cut && kill_opens_after.count(k)) {
          EXPECT_EQ(want, Outcome::New) << label;
          open_kills += kill_the_open(killed_state, label);
        }
        reset_to(work.path(), old_tree);
      }
    }
    std::printf("[ kills    ] %d file operations in a save; %d saves killed at one, %d opens after them killed\n",
                static_cast<int>(save_ops.size()), kills - 1, open_kills);
  }

  // From the state a killed save left, kills the next open before each of its
  // file operations; the open after that still finishes the save.
  // Returns how many opens were killed.
  int kill_the_open(const Tree& killed_state, const std::string& save_label) {
    for (int j = 0;; ++j) {
      reset_to(work.path(), killed_state);
      int status = 0;
      run_child(*checker, {j, false, -1}, [this] { checker->load_folder(work.str()); }, &status);
      if (!killed(status)) return j;  // the open ran to its end
      const std::string label = save_label + ", then the open killed at its operation " + std::to_string(j);
      EXPECT_EQ(open_and_judge(label), Outcome::New) << label;
    }
  }

  // Kills whole saves at `n` moments from 0 to a bit more than one save's
  // duration. Returns how many ended old and how many new.
  std::pair<int, int> kill_at_moments(int n) {
    double whole = 0;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      int status = 0;
      run_save({}, &status);
      whole += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 3;
      reset_to(work.path(), old_tree);
    }
    int olds = 0, news = 0;
    for (int i = 0; i < n; ++i) {
      const double after = 1.3 * whole * i / (n - 1);
      const std::string label = "killed after " + std::to_string(after * 1e3) + " ms";
      int status = 0;
      run_save({-1, false, after}, &status);
      check_killed_state(label);
      const Outcome got = open_and_judge(label);
      olds += got == Outcome::Old;
      news += got == Outcome::New;
      reset_to(work.path(), old_tree);
    }
    std::printf("[ moments  ] a whole save took %.1f ms; of %d kills %d left the old version, %d the new\n",
                whole * 1e3, n, olds, news);
    return {olds, news};
  }

  void TearDown() override {
    WindowTest::TearDown();
    EXPECT_FALSE(dialogs2.unexpected);
  }
};

// A page never saved by the editor, with the earlier editor's files: the save
// makes the archive folder and moves four files into it.
TEST_F(CrashSaveTest, AFirstSaveWithTheEarlierEditorsFiles) {
  raster::write_jpeg((work / "P001.jpg").string(), grey_page(180), 95);
  raster::write_png((work / "P001_fixed.png").string(), grey_page(150));
  testing_support::write_text(work / "P001_fixed.edits.json",
                              velmora::record_file_text("P001.jpg", {velmora::make_record(white_square(4))}));
  testing_support::write_text(work / "P001_lettered.edits.json",
                              velmora::record_file_text("P001.jpg", {velmora::make_record(lettering(60))}));
  raster::write_jpeg((work / "P002.jpg").string(), grey_page(90), 95);
  prepare("P001.jpg", "旧版/P001_old.jpg");
  if (HasFatalFailure()) return;
  kill_at_every_operation();
  auto [olds, news] = kill_at_moments(100);
  EXPECT_EQ(olds + news, 100);
}

// A page saved twice before: the save moves the image and its record file to
// number 3 beside the first version, its base.
TEST_F(CrashSaveTest, ALaterSave) {
  fs::create_directories(work / "旧版");
  raster::write_png((work / "旧版" / "P001_old.png").string(), grey_page(200));
  raster::write_png((work / "旧版" / "P001_old2.png").string(), grey_page(201));
  testing_support::write_text(work / "旧版" / "P001_old2.edits.json",
                              velmora::record_file_text("P001.png", {velmora::make_record(white_square(4))}));
  raster::write_png((work / "P001.png").string(), grey_page(202));
  testing_support::write_text(
      work / "P001.edits.json",
      velmora::record_file_text("P001_old.png", {velmora::make_record(white_square(4)), velmora::make_record(lettering(60))}));
  prepare("P001.png", "旧版/P001_old3.png");
  if (HasFatalFailure()) return;
  kill_at_every_operation();
  auto [olds, news] = kill_at_moments(100);
  EXPECT_EQ(olds + news, 100);
}

}  // namespace
