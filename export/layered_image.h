// A page as layered files hold it: the untouched base image at the bottom, a
// group per edit record above it (bottom to top), and the merged image that
// the file carries beside its layers, which is the saved page itself.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "raster/image.h"
#include "raster/placed_layer.h"

namespace layered {

// One layer of a group: straight-alpha RGBA placed on the page. An empty image
// is a layer with nothing in it.
struct Layer {
  std::string name;  // UTF-8
  bool visible = true;
  raster::PlacedLayer image;
};

// A group of layers, the bottom one first. A group may hold no layer at all.
struct Group {
  std::string name;  // UTF-8
  bool visible = true;
  std::vector<Layer> layers;
};

inline constexpr const char* kBaseLayerName = "原稿";
// The layers of a record's group, bottom to top.
inline constexpr const char* kEraseLayerName = "塗り";
inline constexpr const char* kBubbleLayerName = "フキダシ";
inline constexpr const char* kTextLayerName = "文字";

// A record's group name: "#{n} {kind} {text}", the text cut to its first 12
// characters (code points) with each line break a space; "#{n} {kind}" when
// there is no text.
std::string group_name(int n, const std::string& kind, const std::string& text);

// What a writer is given. The base and merged images are borrowed, not copied
// (a page is 26 MB): both must outlive the call and have the same size.
struct LayeredPage {
  const raster::RgbImage* base = nullptr;    // the page as scanned, opaque, drawn whole
  std::string base_name = kBaseLayerName;
  std::vector<Group> groups;                 // bottom to top
  const raster::RgbImage* merged = nullptr;  // the page with every record applied
};

// A page or a layer that a format cannot hold, found before anything is written.
struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace layered
