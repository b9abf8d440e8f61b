#include "velmora/model/page_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "raster/file_io.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

std::string page_code(int page) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "P%03d", page);
  return buf;
}

std::string edits_json_path_for(const std::string& folder, int page) {
  std::string img = page_image_path(folder, page);
  std::string stem = img.empty() ? page_code(page) : fs::path(img).stem().string();
  return (fs::path(folder) / (stem + ".edits.json")).string();
}

std::string original_path_for(const std::string& folder, int page) {
  std::string img = page_image_path(folder, page);
  if (img.empty()) return {};
  fs::path p(img);
  fs::path orig = fs::path(folder) / ARCHIVE_DIRNAME /
                  (p.stem().string() + "_old" + p.extension().string());
  return path_exists(orig) ? orig.string() : std::string();
}

std::vector<std::string> legacy_paths(const std::string& folder, int page) {
  std::vector<std::string> out;
  for (const char* suffix : LEGACY_SUFFIXES) {
    std::string stem = page_code(page) + suffix;
    for (const char* ext : PAGE_IMAGE_EXTS) {
      fs::path p = fs::path(folder) / (stem + ext);
      if (is_file(p)) out.push_back(p.string());
    }
    fs::path rec = fs::path(folder) / (stem + ".edits.json");
    if (is_file(rec)) out.push_back(rec.string());
  }
  return out;
}

std::optional<EditList> load_edits_json(const std::string& path,
                                        const std::function<void(const std::string&)>& report) {
  if (!path_exists(fs::path(path))) return std::nullopt;
  std::string name = fs::path(path).filename().string();
  try {
    std::string text = raster::read_file_text(path);
    auto doc = nlohmann::ordered_json::parse(text);
    if (!doc.is_object()) {
      report("⚠️ " + name + " を読めません: JSON の最上位がオブジェクトではありません");
      return std::nullopt;
    }
    auto it = doc.find("edits");
    if (it == doc.end() || !it->is_array()) return std::nullopt;
    EditList list;
    list.reserve(it->size());
    for (auto& rec : *it) list.push_back(make_record(std::move(rec)));
    return list;
  } catch (const std::exception& e) {
    report("⚠️ " + name + " を読めません: " + e.what());
    return std::nullopt;
  }
}

std::pair<std::optional<EditList>, std::vector<std::string>> load_legacy_edits(
    const std::string& folder, int page, const std::function<void(const std::string&)>& report) {
  EditList joined;
  for (const char* suffix : LEGACY_SUFFIXES) {
    fs::path rec = fs::path(folder) / (page_code(page) + suffix + ".edits.json");
    if (auto list = load_edits_json(rec.string(), report))
      joined.insert(joined.end(), list->begin(), list->end());
  }
  if (joined.empty()) return {std::nullopt, {}};
  return {std::move(joined), legacy_paths(folder, page)};
}

}  // namespace velmora
