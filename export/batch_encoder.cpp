/*
 * Arranges a batch page's layers into a LayeredPage and wraps that step and the encoding in a
 * callback returning paths with their bytes. The page only borrows base and merged, so it must not
 * outlive them; the callback drops it before returning.
 */
#include "export/batch_encoder.h"

#include <filesystem>


namespace layered {
namespace {

void add(Group& g, const char* name, const raster::PlacedLayer& image) {
  if (!image.pixels.empty()) g.layers.push_back(Layer{name, true, image});
}

}  // namespace

LayeredPage batch_layered_page(const typeset::PageLayerSet& layers, const raster::RgbImage& merged) {
  LayeredPage page;
  page.base = &layers.base;
  page.merged = &merged;
  if (!layers.other_erase.pixels.empty()) {
    Group g{"その他の塗り", true, {}};
    add(g, kEraseLayerName, layers.other_erase);
    page.groups.push_back(std::move(g));
  }
  // Every bubble gets a group, even one whose two images are both empty and which therefore holds
  // no layer.
  for (const typeset::BubbleLayerSet& b : layers.bubbles) {
    Group g{group_name(b.n, "text", b.text), true, {}};
    add(g, kEraseLayerName, b.erase);
    add(g, kTextLayerName, b.lettering);
    page.groups.push_back(std::move(g));
  }
  return page;
}

typeset::LayeredEncoder batch_encoder(Formats formats) {
  return [formats](const std::string& out_path, const typeset::PageLayerSet& layers, const raster::RgbImage& merged) {
    namespace fs = std::filesystem;
    const LayeredPage page = batch_layered_page(layers, merged);
    const fs::path out(out_path);
    std::vector<typeset::OutputFile> files;
    // For "out/p01.png" the stem is "p01", giving "out/p01.psd" and "out/p01.ora".
    for (auto& [name, bytes] : encode_layered_files(out.stem().string(), page, formats))
      files.emplace_back((out.parent_path() / name).string(), std::move(bytes));
    return files;
  };
}

}  // namespace layered
