// The batch command: letters the magenta-bubble pages of a page generator
// with the page script's lines in reading order, writes <stem>_typeset.jpg
// beside each page and prints a report per bubble.
//
// A page is prepared in memory first (read, detected, painted, lettered and
// encoded) and only then printed and written, so that several pages can be
// prepared at once while the output stays in page order, byte for byte the
// same as one page after another. The input page is never written to.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "raster/image.h"
#include "typeset_bubbles/batch_layers.h"
#include "typeset_bubbles/batch_options.h"
#include "typeset_bubbles/batch_report.h"
#include "typeset_bubbles/page_script.h"

namespace typeset {

inline constexpr int OUTPUT_JPEG_QUALITY = 95;
inline constexpr raster::Rgb DEBUG_BBOX_COLOR{255, 0, 0};
inline constexpr raster::Rgb DEBUG_BOX_COLOR{0, 160, 255};
inline constexpr int DEBUG_LINE_WIDTH = 2;

// The page number in a file name: in the stem, the leftmost run of one to
// three decimal digits (ASCII or full-width), optionally after a capital P;
// at most three digits are read. P012 gives 12, P1234 gives 123, page7 gives 7,
// a stem without a digit gives none.
std::optional<int> page_from_name(const std::string& path);

// <folder>/<stem>_typeset.jpg for an input <folder>/<stem>.<ext>.
std::string default_output_path(const std::string& image_path);
// <folder of out>/<stem of out>_debug.png.
std::string debug_output_path(const std::string& out_path);

// The files directly in `dir` named P*.jpg (case as written), leaving out
// those whose stem ends in "_typeset", in code-point order of their names, as
// paths under `dir`. Throws std::runtime_error "{dir}: {reason}" when `dir`
// is not a folder that can be listed.
std::vector<std::string> folder_pages(const std::string& dir);

struct Target {
  std::string image;
  std::optional<int> page;
  std::string out;
  friend bool operator==(const Target&, const Target&) = default;
};

// The pages to letter: the one --image (its page from --page when given and
// not 0, else from its name; its output --out or the default), else every page
// of --image-dir with the default outputs. None when neither is given.
std::optional<std::vector<Target>> make_targets(const BatchOptions& options);

// A page lettered in memory.
struct LetteredPage {
  raster::RgbImage page;
  std::optional<raster::RgbImage> debug;  // the painted page with the detected boxes
  std::vector<ReportRow> rows;
};

// Detects the magenta bubbles of `page`, paints the erase area white and
// draws line i into bubble i in reading order (as many as the smaller count
// allows). Prints the detection line (when `verbose`) and the count warning
// into `log`. Up to `threads` threads share the bubbles' text boxes; the
// result does not depend on it. Throws what drawing throws (an unusable font).
// With `layers`, also keeps the page as read and each lettered bubble's erase
// and lettering as layers there.
LetteredPage letter_page(raster::RgbImage page, const std::vector<DialogueEntry>& texts,
                         const TextStyle& style, bool debug, bool verbose, Console& log,
                         unsigned threads = 1, PageLayerSet* layers = nullptr);

// The image encoded in the format its path's extension names (compared
// without regard to case): .jpg and .jpeg as JPEG at quality 95, .png as PNG.
// Throws std::runtime_error "{path}: {reason}" for any other extension.
std::vector<uint8_t> encode_for_path(const std::string& path, const raster::RgbImage& img);

// What lettering one page prints and writes.
struct PageOutput {
  Console before;  // printed before the files are written
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // path and bytes, written in order
  Console after;   // printed once they are written
  std::vector<ReportRow> rows;
};

// Reads, letters and encodes one page into `out` without writing any file;
// with `layered`, its layered files too, after the image. Throws on an
// unreadable image, an unusable font, an output path that names the input page,
// an unknown output extension or layered files that cannot be encoded; what was
// printed until then stays in out.before.
void prepare_typeset(const std::string& image_path, const std::vector<DialogueEntry>& texts,
                     const TextStyle& style, const std::string& out_path, bool debug, bool verbose,
                     PageOutput& out, unsigned threads = 1, const LayeredEncoder* layered = nullptr);

// Prints out.before, writes the files (each whole or not at all), prints
// out.after. Throws std::runtime_error when a file cannot be written.
void commit_page(const PageOutput& out, std::ostream& out_stream, std::ostream& err_stream);

// Letters one page (on all cores) and writes its outputs, printing to
// standard output and error; returns the report rows. Throws like
// prepare_typeset and commit_page.
std::vector<ReportRow> typeset(const std::string& image_path, const std::vector<DialogueEntry>& texts,
                               const TextStyle& style, const std::string& out_path, bool debug = false,
                               bool verbose = true);

// The whole command with parsed options; returns the exit status. Up to
// `options.jobs` threads (default: the number of cores) work at once: on
// several pages of --image-dir, or on the bubbles of a single page; pages are
// printed and written in page order all the same. The first error stops the
// command with one line "Error: {reason}" on `err` and status 1; so does an
// `out` that could not be written to.
// With options.layers, `layered` encodes each page's layered files (the
// command stops with status 1 when it is missing).
int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err,
              const LayeredEncoder* layered = nullptr);

}  // namespace typeset
