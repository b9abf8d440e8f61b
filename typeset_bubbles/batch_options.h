// The batch command's command line.
#pragma once

#include <optional>
#include <string>

#include "typeset_bubbles/text_style.h"

namespace typeset {

inline constexpr const char* BATCH_DESCRIPTION = "空フキダシに日本語を縦書きで流し込む（写植）";

// The most pages lettered at once that --jobs accepts: each page in flight
// holds its decoded image, and more threads than this gain nothing.
inline constexpr int kMaxJobs = 256;

// What --outline-width, --row-pitch and --col-pitch accept (inclusive).
inline constexpr int kMaxOutlineWidthOption = 100;
inline constexpr double kMinPitchOption = 0.5;
inline constexpr double kMaxPitchOption = 3.0;

struct BatchOptions {
  std::optional<std::string> image;      // --image: one page image
  std::optional<std::string> image_dir;  // --image-dir: a folder of P*.jpg pages
  std::string yaml;                      // -y/--yaml: the page script (required)
  std::optional<int> page;               // -p/--page: page number for --image
  std::optional<std::string> out;        // -o/--out: output path for --image
  std::string font;                      // --font: empty means find_font's search
  bool debug = false;                    // --debug: also write the debug picture
  std::optional<int> jobs;               // --jobs: pages lettered at once (1 .. kMaxJobs)
  std::optional<std::string> layers;     // --layers: also "psd", "ora" or "both" layered files per page
  // --breaking, --kinsoku, --tcy-digits, --tcy-marks, --outline-width, --outline-color,
  // --row-pitch, --col-pitch, --fallback-font: the typesetting options of every bubble
  // (the font is found from `font` when the command runs; the fallback face is checked
  // then too).
  TextStyle style;
};

struct ParsedArgs {
  BatchOptions options;
  // -1: run with `options`. Otherwise end with this status after printing
  // `message`: the help on standard output with status 0, or the error and the
  // usage on standard error with status 2.
  int exit_code = -1;
  std::string message;
};

ParsedArgs parse_args(int argc, const char* const* argv);

}  // namespace typeset
