// What the batch command keeps of a page for its layered files: the page as
// read, and per lettered bubble its erase and its lettering on transparency.
// The files themselves are encoded by the caller's encoder, so that this
// library does not depend on the file formats.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "raster/image.h"
#include "raster/placed_layer.h"
#include "typeset_bubbles/magenta_bubbles.h"
#include "typeset_bubbles/mask_runs.h"

namespace typeset {

// One lettered bubble: its number in the report, its line, and its layers
// (each empty when it drew nothing).
struct BubbleLayerSet {
  int n = 0;
  std::string text;
  raster::PlacedLayer erase;
  raster::PlacedLayer lettering;
};

struct PageLayerSet {
  raster::RgbImage base;               // the page as read
  raster::PlacedLayer other_erase;     // the erase outside every lettered bubble
  std::vector<BubbleLayerSet> bubbles;  // in reading order
};

// (path, bytes) of a file to write.
using OutputFile = std::pair<std::string, std::vector<uint8_t>>;
// Encodes the layered files of a page written to `out_path`, from its layers
// and the page as written. Throws with a clear message when it cannot.
using LayeredEncoder =
    std::function<std::vector<OutputFile>(const std::string& out_path, const PageLayerSet&, const raster::RgbImage&)>;

// Splits the erase runs among bubbles: a run's part inside boxes[i] grown by
// `grow` pixels on every side goes to bubble i (the first such box when boxes
// overlap), the rest to `other`. `per_bubble` gets one layer per box.
void split_erase(const RunMask& erase, const std::vector<BubbleBBox>& boxes, int grow, raster::Rgb colour,
                 std::vector<raster::PlacedLayer>& per_bubble, raster::PlacedLayer& other);

}  // namespace typeset
