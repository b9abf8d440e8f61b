// PSD files (Photoshop documents, version 1, 8-bit RGB) of a layered page,
// written byte by byte: the base image as the bottom layer, each group as a
// layer folder holding its layers, and the merged image as the file's own
// composite. Every channel is PackBits-compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/layered_image.h"

namespace layered {

// The most pixels a PSD's page or layer may have on a side.
inline constexpr long long kPsdMaxSide = 30000;
// Every length field of a PSD (a channel's, a section's) holds less than this.
inline constexpr long long kPsdLengthLimit = 1LL << 31;
// The most layer records a file may hold (its count is a signed 16-bit field).
inline constexpr long long kPsdMaxRecords = 32767;

// One layer record of the file, as far as the file's lengths depend on it.
struct PsdRecordShape {
  std::string name;                 // UTF-8
  long long x = 0, y = 0;           // where its pixels start on the page
  long long width = 0, height = 0;  // 0 x 0 for an empty layer and a group's records
  int section = 0;                  // 0 for a pixel layer; 1 for a group's folder, 3 for its divider
};

// The page's size and its layer records in file order, bottom to top: the
// base layer, then for each group its divider, its layers and its folder.
struct PsdShape {
  long long width = 0, height = 0;
  std::vector<PsdRecordShape> records;
};

// The records encode_psd writes for `page`, without their pixels. Throws
// ExportError when the base or merged image is missing or their sizes differ.
PsdShape psd_shape(const LayeredPage& page);

// Throws ExportError, naming the layer and the limit, for the first thing of
// this shape a PSD cannot hold, looked at in this order: the page's size (no
// pixels, or more than kPsdMaxSide on a side); more than kPsdMaxRecords
// records; then record by record, a name that is not UTF-8, a channel that
// could pass kPsdLengthLimit, more than kPsdMaxSide on a side, a rectangle past
// the 32-bit coordinates; then the layer info and the layer and mask section
// that could pass kPsdLengthLimit. Lengths are taken at their PackBits worst
// case, since nothing is compressed yet. The base layer of a page of at most
// 2^28 pixels (the most an image read from a file may have) takes just over
// half of the limit at worst, so only large layers bring such a page past it.
void check_psd_shape(const PsdShape& shape);

// The PSD file of `page`: every byte of it, ready to be written. Throws
// ExportError, before encoding anything, for a page psd_shape or
// check_psd_shape refuses.
std::vector<uint8_t> encode_psd(const LayeredPage& page);

}  // namespace layered
