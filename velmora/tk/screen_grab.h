// Pictures of the window as the X server shows it, for screenshots.
#pragma once

#include <string>

#include "raster/image.h"
#include "velmora/tk/tk_host.h"

namespace velmora::tk {

// The pixels of the mapped window `path` (default: the main window) as they are
// on the screen now, read from the root window. Throws when the window is not
// mapped or the platform has no X11 root to read (macOS, Windows).
raster::RgbImage grab_window(TkHost& host, const std::string& path = ".");

}  // namespace velmora::tk
