#include "velmora/model/page_files.h"

#include <cstdio>
#include <filesystem>
#include <map>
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

// The record file of page `page` whose image is `image` ("" when it has none).
fs::path edits_json_path_of(const std::string& folder, int page, const std::string& image) {
  std::string stem = image.empty() ? page_code(page) : fs::path(image).stem().string();
  return fs::path(folder) / (stem + ".edits.json");
}

// The archived first version of the page whose image is `image`, whether or not it exists.
fs::path archived_first_of(const std::string& folder, const std::string& image) {
  fs::path p(image);
  return fs::path(folder) / ARCHIVE_DIRNAME / (p.stem().string() + "_old" + p.extension().string());
}

}  // namespace

std::string page_code(int page) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "P%03d", page);
  return buf;
}

std::string edits_json_path_for(const std::string& folder, int page) {
  return edits_json_path_of(folder, page, page_image_path(folder, page)).string();
}

std::string original_path_for(const std::string& folder, int page) {
  std::string img = page_image_path(folder, page);
  if (img.empty()) return {};
  fs::path orig = archived_first_of(folder, img);
  return path_exists(orig) ? orig.string() : std::string();
}

std::vector<bool> pages_saved(const std::string& folder, const std::vector<int>& pages) {
  std::map<int, std::string> images;
  for (auto& p : list_page_images(folder)) images.emplace(p.page, std::move(p.path));
  std::vector<bool> out;
  out.reserve(pages.size());
  for (int page : pages) {
    auto it = images.find(page);
    const std::string image = it == images.end() ? std::string() : it->second;
    out.push_back(path_exists(edits_json_path_of(folder, page, image)) ||
                  (!image.empty() && path_exists(archived_first_of(folder, image))));
  }
  return out;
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
