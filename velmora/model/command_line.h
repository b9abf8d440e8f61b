// The editor's command line: --dir/-d, --yaml/-y, --repair-list for the
// window; --render DIR [--page N] [--jobs N] --out OUTDIR to re-render a page
// folder without one. No positional arguments.
#pragma once

#include <optional>
#include <string>

#include "velmora/model/render_folder.h"

namespace velmora {

struct CommandLine {
  std::string dir;          // page folder to open at start
  std::string yaml;         // page script; found in the folder when empty
  std::string repair_list;  // inspection list used for every folder
  // Set by --render: re-render that folder headless instead of opening the window.
  std::optional<RenderOptions> render;
};

struct CommandLineResult {
  CommandLine options;
  // -1: go on with `options`. Otherwise end the program with this status after
  // printing `message` (help on standard output with status 0, a usage message
  // on standard error with status 2).
  int exit_code = -1;
  std::string message;
};

CommandLineResult parse_command_line(int argc, const char* const* argv);

}  // namespace velmora
