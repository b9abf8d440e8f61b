// One undo step: the whole editing state of the open page just before a change.
// Records are shared with the live list (they never change); the region's box
// and tail are copies, its mask is shared.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "raster/image.h"
#include "velmora/model/modes.h"
#include "velmora/model/records.h"
#include "velmora/model/region.h"
#include "velmora/model/shape_params.h"

namespace velmora {

struct Snapshot {
  EditList edits;
  std::optional<int> editing_idx;
  std::optional<Region> region;
  std::string text;  // dialogue box content without trailing line feeds
  Mode mode = Mode::Fix;
  std::string shape;
  std::map<std::string, ShapeMemory> shape_mem;
  bool tail_on = true;
  std::string tail_style;
  double tailw = 26, lw = 3, adj = 0.28, count = 0;  // numeric fields as read, unclamped
  bool auto_size = true;
  double size = 20;
  bool bold = false;
  // The typesetting options by record field: a control's text as a string, the
  // fallback face's path and index as values.
  std::map<std::string, Json> options;
  bool autofill = true;
  std::array<raster::Rgb, 5> colors{};  // text, emphasis, fill, line, erase
  TextLayout layout;
};

}  // namespace velmora
