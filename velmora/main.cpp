// The editor's entry: command line (parsed here, never handed to Tk), Tk root,
// scroll smoothing, the main window, then the event loop until the window goes.
// With --render the pages of a folder are re-rendered from their records and
// no window opens.
//
// VELMORA_SCREENSHOT=<file.png> in the environment makes the editor save a
// picture of its window once it has settled (VELMORA_SCREENSHOT_DELAY
// milliseconds after start-up, 1500 by default) and close; scripts/screenshot
// uses it under a virtual X server.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "raster/codecs.h"
#include "smooth_scroll/smooth_scroll.h"
#include "typeset_bubbles/font_discovery.h"
#include "velmora/model/command_line.h"
#include "velmora/model/settings.h"
#include "velmora/tk/editor.h"
#include "velmora/tk/screen_grab.h"
#include "velmora/tk/tk_host.h"

namespace {

int delay_from_env() {
  const char* s = std::getenv("VELMORA_SCREENSHOT_DELAY");
  if (s == nullptr || *s == '\0') return 1500;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  return (*end == '\0' && v >= 0 && v < 600000) ? static_cast<int>(v) : 1500;
}

}  // namespace

int main(int argc, char** argv) {
  velmora::CommandLineResult cl = velmora::parse_command_line(argc, argv);
  if (cl.exit_code >= 0) {
    std::fputs(cl.message.c_str(), cl.exit_code == 0 ? stdout : stderr);
    return cl.exit_code;
  }
  if (cl.options.render) {
    velmora::RenderOptions render = *cl.options.render;
    // Records that name no font are lettered in the editor's default one.
    try {
      render.font_path = typeset::find_font();
    } catch (const std::exception& e) {
      std::cerr << "⚠️ フォントが見つかりません: " << e.what() << "\n";
    }
    return velmora::render_folder(render, std::cout, std::cerr);
  }

  velmora::tk::TkHost::find_executable(argv[0]);
  try {
    velmora::tk::TkHost host;
    smooth_scroll::install(host.interp(), ".");
    velmora::tk::TkEditor editor(host, cl.options, velmora::default_settings_path());

    int status = 0;
    bool pictured = false;
    if (const char* shot = std::getenv("VELMORA_SCREENSHOT"); shot != nullptr && *shot != '\0') {
      std::string path = shot;
      editor.scheduler().after(delay_from_env(), [&host, &status, &pictured, path] {
        try {
          raster::write_png(path, velmora::tk::grab_window(host));
          std::printf("velmora: window picture saved to %s\n", path.c_str());
          pictured = true;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "velmora: could not save the window picture: %s\n", e.what());
          status = 1;
        }
        host.call({"destroy", "."});
      });
    }
    // The picture is timed from here, so a start-up that waits in a message
    // box (a folder without pages) is pictured with the box and still ends.
    try {
      editor.start();
      host.run();
    } catch (const velmora::tk::TclError&) {
      if (!pictured) throw;  // the window went away under the start-up steps
    }
    return status;
  } catch (const velmora::tk::TkStartError& e) {
    std::fprintf(stderr,
                 "velmora: the editor window cannot open: %s\n"
                 "         (it needs a display: set DISPLAY, or run it under xvfb-run)\n",
                 e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora: %s\n", e.what());
    return 1;
  }
}
