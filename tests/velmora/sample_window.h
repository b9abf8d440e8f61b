// A model window on a copy of the bundled sample folder (made by its
// generator once per test program), with pointer helpers in page pixels.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "velmora/model/ui_names.h"
#include "window_fixture.h"

namespace velmora_test {

// The sample folder, made once for the whole program.
inline const fs::path& sample_folder() {
  static testing_support::TempDir made;
  static const fs::path dir = [] {
    const std::string cmd = std::string("'") + MAKE_EDITOR_EXE + "' '" + made.str() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("the sample generator failed");
    return made / "editor";
  }();
  return dir;
}

class SampleWindowTest : public WindowTest {
 protected:
  testing_support::TempDir dir;

  void SetUp() override {
    fs::copy(sample_folder(), dir.path(), fs::copy_options::recursive);
    open_dir(dir.path());  // page 2, the first flagged one
    ASSERT_EQ(open_page(), 2);
    w->style.font_path = testing_support::kIpaexGothic;
    set_text("");  // the page opened with its first flagged line in the box
  }
  // Window coordinates of page pixel (ix, iy).
  std::array<double, 2> at(int ix, int iy) { return w->to_cv(ix + 0.5, iy + 0.5); }
  void press(int ix, int iy, bool alt = false) {
    auto [x, y] = at(ix, iy);
    w->_press(x, y, alt);
  }
  void motion(int ix, int iy) {
    auto [x, y] = at(ix, iy);
    w->on_motion(x, y);
  }
  void release(int ix, int iy) {
    auto [x, y] = at(ix, iy);
    w->on_release(x, y);
  }
  void click(int ix, int iy) {
    press(ix, iy);
    release(ix, iy);
  }
  void drag(int x0, int y0, int x1, int y1, bool alt = false) {
    press(x0, y0, alt);
    motion(x1, y1);
    release(x1, y1);
  }
  void set_text(const std::string& s) { view.content[velmora::ui::txt_dialogue] = s; }
  std::string current_text() { return w->current_text(); }
  void bubble_mode() {
    w->set_control(velmora::ui::var_mode, velmora::MODE_BUBBLE);
    w->on_mode_change();
  }
};

}  // namespace velmora_test
