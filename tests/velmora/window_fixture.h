// A model window over recording fakes, with page folders made on the fly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fake_ports.h"
#include "raster/codecs.h"
#include "support/test_support.h"
#include "velmora/model/orinaka.h"

namespace velmora_test {

namespace fs = std::filesystem;

// A small page image of one colour.
inline void write_page(const fs::path& p, int w = 40, int h = 30, raster::Rgb c = {200, 200, 200}) {
  fs::create_directories(p.parent_path());
  raster::RgbImage img(w, h);
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    img.data()[3 * i] = c.r;
    img.data()[3 * i + 1] = c.g;
    img.data()[3 * i + 2] = c.b;
  }
  raster::write_png(p.string(), img);
}

class WindowTest : public testing::Test {
 protected:
  FakeView view;
  FakeDialogs dialogs;
  FakeScheduler sched;
  testing_support::TempDir home;
  std::unique_ptr<velmora::Orinaka> w;

  std::string settings_path() const { return (home / "Sorafune" / "velmora_settings.json").string(); }

  // Makes the window and runs its start; the default font is a fixed path.
  velmora::Orinaka& open(velmora::CommandLine cl = {}) {
    w = std::make_unique<velmora::Orinaka>(view, dialogs, sched, cl, settings_path());
    w->find_default_font = [] { return std::string("/fonts/GenEiAntiqueNv6-M.ttf"); };
    w->font_lister = nullptr;  // no scan of the machine, and no font list racing the log
    w->start();
    return *w;
  }
  velmora::Orinaka& open_dir(const fs::path& dir) {
    velmora::CommandLine cl;
    cl.dir = dir.string();
    return open(cl);
  }

  // Gives the open page one applied record (a white square) and marks it
  // changed, as applying would.
  void apply_something() {
    w->page.edits->push_back(
        velmora::make_record({{"kind", "text"}, {"box", {1, 2, 3, 4}}, {"erase", {255, 255, 255}}}));
    w->rebuild_committed();
    w->_store_page_edits();
    w->page.dirty = true;
  }

  int open_page() const { return w->page.idx < 0 ? -1 : w->folder.targets.at(w->page.idx).page; }

  void TearDown() override { EXPECT_FALSE(dialogs.unexpected) << "a question came without a prepared answer"; }
};

}  // namespace velmora_test
