/*
 * Decides what an opened page starts from: which records, and which image they are applied to.
 * Both choices prefer one source and fall back to another.
 */
#include "velmora/model/page_source.h"

#include <filesystem>

#include "velmora/model/page_files.h"

namespace velmora {

FoundRecords find_page_records(const std::string& folder, int page,
                               const std::function<void(const std::string&)>& report) {
  FoundRecords found;
  found.records = load_edits_json(edits_json_path_for(folder, page), report);
  // An empty list still counts as found, so a page whose edits were all removed does not get its
  // earlier-version records back.
  if (found.records) return found;
  auto [legacy, files] = load_legacy_edits(folder, page, report);
  found.records = std::move(legacy);
  found.legacy_files = std::move(files);
  return found;
}

std::string takeover_line(const std::vector<std::string>& legacy_files) {
  std::string names;
  for (const auto& f : legacy_files) names += (names.empty() ? "" : "、") + std::filesystem::path(f).filename().string();
  return "ℹ️ 旧バージョンの記録を引き継ぎました: " + names + "（保存すると 旧版/ へ片付けます）";
}

std::string base_image_for(const std::string& folder, int page, const std::string& image) {
  std::string original = original_path_for(folder, page);
  // original_path_for returns a path only when the archived file exists.
  return original.empty() ? image : original;
}

}  // namespace velmora
