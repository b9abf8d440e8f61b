// The batch command's layered files: a group per lettered bubble.
#pragma once

#include "export/layered_files.h"
#include "typeset_bubbles/batch_layers.h"

namespace layered {

// The page's layers as a layered page: the base, then "その他の塗り" (the erase
// outside every lettered bubble) when there is any, then per bubble a group
// "#{n} text {line}" holding "塗り" and "文字".
LayeredPage batch_layered_page(const typeset::PageLayerSet& layers, const raster::RgbImage& merged);

// An encoder that gives {stem of out_path}.psd and/or .ora beside out_path.
typeset::LayeredEncoder batch_encoder(Formats formats);

}  // namespace layered
