// Pictures of the editor's window in set states, for a person to look at:
//   window_scenes <scene> <page folder> <picture.png>
// Scenes (page 2 of the sample folder at fit zoom):
//   editing: a detected bubble relettered with its script line and applied,
//            and a thought bubble placed beside a figure, with its tail and
//            green text area (the bubble mode, a region selected);
//   fixing:  the fixing mode with a detected bubble selected, its preview
//            relettered with the flagged line;
//   help:    the mode panel's help window.
// Needs a display (scripts/screenshot runs it under xvfb-run).
#include <cstdio>
#include <exception>
#include <string>

#include "raster/codecs.h"
#include "velmora/model/ui_names.h"
#include "velmora/tk/editor.h"
#include "velmora/tk/screen_grab.h"
#include "velmora/tk/tk_host.h"

namespace {

namespace ui = velmora::ui;

void editing(velmora::Orinaka& m) {
  // The wrongly lettered bubble of panel 2, clicked above its lettering.
  if (!m._detect_bubble_at(1030, 700)) throw std::runtime_error("no bubble detected on page 2");
  m.set_dialogue("鍵は昨日ここに置いたはず…");
  m.render_preview();
  m.on_apply();
  // A thought bubble over the figure of panel 3, lettered with its line.
  m.put_control(ui::var_mode, velmora::MODE_BUBBLE);
  m.on_mode_change(true);
  m.put_control(ui::var_shape, "thought");
  m.on_shape_change(false);
  m._new_bubble({90, 650, 240, 170});
  m.set_dialogue("探すしかないか");
  m.render_preview();
}

void fixing(velmora::Orinaka& m) {
  // The box holds the flagged line of panel 2 since the page opened.
  if (!m._detect_bubble_at(1030, 700)) throw std::runtime_error("no bubble detected on page 2");
  m.render_preview();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_scenes <scene> <page folder> <picture.png>\n");
    return 2;
  }
  const std::string scene = argv[1];
  try {
    velmora::tk::TkHost::find_executable(argv[0]);
    velmora::tk::TkHost host;
    velmora::CommandLine options;
    options.dir = argv[2];
    velmora::tk::TkEditor editor(host, options, "/dev/null/settings.json");
    host.update();
    editor.start();
    host.pump_until([] { return false; }, 600);  // the first fit
    std::string window = ".";
    if (scene == "editing") {
      editing(editor.model());
    } else if (scene == "fixing") {
      fixing(editor.model());
    } else if (scene == "help") {
      editor.window()._show_mode_help();
      window = ".mode_help";
    } else {
      throw std::runtime_error("unknown scene: " + scene);
    }
    host.pump_until([] { return false; }, 400);
    raster::write_png(argv[3], velmora::tk::grab_window(host, window));
    std::printf("window_scenes: %s saved to %s\n", scene.c_str(), argv[3]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_scenes: %s\n", e.what());
    return 1;
  }
}
