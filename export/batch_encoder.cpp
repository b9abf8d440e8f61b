#include "export/batch_encoder.h"

#include <filesystem>

#include "export/ora_writer.h"
#include "export/psd_writer.h"
#include "typeset_bubbles/worker_pool.h"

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
    if (formats != Formats::Ora) files.emplace_back((out.parent_path() / (out.stem().string() + ".psd")).string(), std::vector<uint8_t>{});
    if (formats != Formats::Psd) files.emplace_back((out.parent_path() / (out.stem().string() + ".ora")).string(), std::vector<uint8_t>{});
    typeset::parallel_for(files.size(), 2, [&](size_t i) {
      files[i].second = files[i].first.ends_with(".psd") ? encode_psd(page) : encode_ora(page);
    });
    return files;
  };
}

}  // namespace layered
