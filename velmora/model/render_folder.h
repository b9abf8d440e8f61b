// Re-rendering a page folder without a window: every page (or one) is its
// base image with its records replayed, exactly as saving would write it,
// written under the page's own file name into another folder. For users who
// re-render a volume after changing a font, and to check replay headless.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "export/layered_files.h"

namespace velmora {

struct RenderOptions {
  std::string dir;          // the page folder
  std::optional<int> page;  // only this page number
  int jobs = 1;             // pages rendered at once
  std::string out;          // where the images go; never the page folder itself
  std::string font_path;    // the font of records that name none ("" when none was found)
  std::optional<layered::Formats> layers;  // also the layered files, {stem}.psd / {stem}.ora beside each image
};

// Renders and writes the pages in page order, with their layered files when asked. `out` gets one line per page and
// the failure line of each record that could not be replayed, in page order
// whatever the number of jobs; `err` gets one line per page that could not be
// read or written and for a folder that cannot be used. Returns the exit status:
// 0, or 1 when a page (or the folder) failed.
int render_folder(const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velmora
