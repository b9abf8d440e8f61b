// Record files and masks larger than a page could need are refused unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "raster/base64.h"
#include "raster/codecs.h"
#include "support/test_support.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/record_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(RecordLimits, AnOversizedRecordFileIsReportedUnread) {
  TempDir dir;
  const fs::path path = dir / "P001.edits.json";
  testing_support::write_text(path, "{\"edits\": []}");
  fs::resize_file(path, velmora::kMaxRecordFileBytes + 1);  // sparse: no disk taken
  std::vector<std::string> reports;
  auto list = velmora::load_edits_json(path.string(), [&](const std::string& l) { reports.push_back(l); });
  EXPECT_FALSE(list);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "⚠️ P001.edits.json を読めません: the file is too large (67108865 bytes; a record file may "
                        "have at most 67108864)");
  // Within the limit the file is read (and here found to be cut short).
  fs::resize_file(path, 5);
  reports.clear();
  EXPECT_FALSE(velmora::load_edits_json(path.string(), [&](const std::string& l) { reports.push_back(l); }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].find("too large"), std::string::npos) << reports[0];
}

TEST(RecordLimits, AMaskLongerThanItsPageCouldNeedIsRefused) {
  raster::Bytes png = raster::encode_png(raster::GrayImage(10, 10, 255));
  const velmora::MaskSize page{10, 10};
  ASSERT_TRUE(velmora::decode_mask_runs(raster::base64_encode(png), page));
  // Bytes after the image's end are ignored by the PNG reader: the same mask
  // padded past what a 10 x 10 page could need.
  png.resize(png.size() + (std::size_t{1} << 20) + 4096, 0);
  const std::string padded = raster::base64_encode(png);
  ASSERT_GT(padded.size(), velmora::max_mask_text(page));
  EXPECT_FALSE(velmora::decode_mask_runs(padded, page));
  EXPECT_TRUE(velmora::decode_mask_runs(padded, std::nullopt));  // no page to measure against
}

}  // namespace
