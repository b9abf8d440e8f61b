/*
 * Builds the paths of a page's record, archive and earlier-version files, and asks the disk which
 * of them exist; it neither writes nor moves anything. Record and archive names take their stem
 * from the page's image, so a page's image is looked up in the folder first, with the page code
 * standing in for a record when there is none. The editor's path functions and pages_saved share
 * the same two helpers, so a page list's marks agree with the paths used for opening and saving.
 * Archive number 1 is the page's first version, and later numbers are found by probing.
 */
#include "velmora/model/page_files.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "velmora/model/work_list.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

bool is_file(const fs::path& p) {
  // With an error code, an unreadable path counts as not there instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The record file of page `page` whose image is `image` ("" when it has none).
fs::path edits_json_path_of(const std::string& folder, int page, const std::string& image) {
  // Image P001.jpg gives P001.edits.json; page 7 without an image gives P007.edits.json.
  std::string stem = image.empty() ? page_code(page) : fs::path(image).stem().string();
  return fs::path(folder) / (stem + ".edits.json");
}

// The archived first version of the page whose image is `image`, whether or not it exists.
fs::path archived_first_of(const std::string& folder, const std::string& image) {
  fs::path p(image);
  return fs::path(archive_dir_of(folder)) / archive_image_name(p.stem().string(), p.extension().string(), 1);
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
  // Without an image there is neither a stem nor an extension to build the archive name from.
  if (img.empty()) return {};
  fs::path orig = archived_first_of(folder, img);
  return path_exists(orig) ? orig.string() : std::string();
}

std::vector<bool> pages_saved(const std::string& folder, const std::vector<int>& pages) {
  std::map<int, std::string> images;
  // emplace keeps the first path listed for a page number and ignores later ones.
  for (auto& p : list_page_images(folder)) images.emplace(p.page, std::move(p.path));
  std::vector<bool> out;
  out.reserve(pages.size());
  for (int page : pages) {
    auto it = images.find(page);
    const std::string image = it == images.end() ? std::string() : it->second;
    // A page whose image is gone can still count as saved through its record; the archive test
    // needs the image's name.
    out.push_back(path_exists(edits_json_path_of(folder, page, image)) ||
                  (!image.empty() && path_exists(archived_first_of(folder, image))));
  }
  return out;
}

std::vector<std::string> legacy_paths(const std::string& folder, int page) {
  std::vector<std::string> out;
  for (const char* suffix : LEGACY_SUFFIXES) {
    // These names come from the page number, not from the present image's stem.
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

std::string edits_json_path_beside(const std::string& image_path) {
  fs::path p(image_path);
  return (p.parent_path() / (p.stem().string() + ".edits.json")).string();
}

std::string archive_dir_of(const std::string& folder) { return (fs::path(folder) / ARCHIVE_DIRNAME).string(); }

std::string archive_image_name(const std::string& stem, const std::string& ext, int n) {
  // P001 with .jpg gives P001_old.jpg for n = 1 and P001_old2.jpg for n = 2.
  return stem + "_old" + (n == 1 ? std::string() : std::to_string(n)) + ext;
}

std::string archive_record_name(const std::string& stem, int n) {
  // The record ending is passed as the extension, so an image and its record with the same n
  // differ in nothing else.
  return archive_image_name(stem, ".edits.json", n);
}

int first_free_archive_number(const std::string& archive_dir, const std::string& stem,
                              const std::string& ext,
                              const std::function<bool(const std::string&)>& exists) {
  fs::path dir(archive_dir);
  for (int n = 1;; ++n) {
    // Both names must be free, so that an archived image and its record can share one number. If
    // P001_old.jpg and P001_old2.edits.json exist, the answer is 3. The loop ends only when
    // `exists` denies both names.
    if (!exists((dir / archive_image_name(stem, ext, n)).string()) &&
        !exists((dir / archive_record_name(stem, n)).string()))
      return n;
  }
}

int first_free_archive_number(const std::string& archive_dir, const std::string& stem,
                              const std::string& ext) {
  return first_free_archive_number(archive_dir, stem, ext,
                                   [](const std::string& p) { return path_exists(fs::path(p)); });
}

}  // namespace velmora
