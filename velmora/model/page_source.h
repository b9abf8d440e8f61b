// Where an opened page's records and base image come from, the same for the
// editor and for re-rendering a folder without a window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmora/model/records.h"

namespace velmora {

struct FoundRecords {
  std::optional<EditList> records;         // nullopt: neither file held any
  std::vector<std::string> legacy_files;   // the earlier version's files, when its records were taken over
};

// The page's records: its own record file's list (an empty list counts), else
// the earlier version's records taken over. Read failures go to `report`.
FoundRecords find_page_records(const std::string& folder, int page,
                               const std::function<void(const std::string&)>& report);

// "ℹ️ 旧バージョンの記録を引き継ぎました: {names}（保存すると 旧版/ へ片付けます）"
std::string takeover_line(const std::vector<std::string>& legacy_files);

// The base image of a page whose image is `image`: its archived first version
// when that exists, else the image itself.
std::string base_image_for(const std::string& folder, int page, const std::string& image);

}  // namespace velmora
