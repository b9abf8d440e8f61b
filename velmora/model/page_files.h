// Names of a page's files in the page folder and in its archive. Reading and
// writing record files is record_file.h's (included here for older callers).
//
// For a page whose image is P001.jpg: its record file P001.edits.json beside
// it; its archived first version 旧版/P001_old.jpg; files of the earlier
// version of the editor P001_fixed.{jpg,jpeg,png}, P001_fixed.edits.json,
// P001_lettered.{...}, P001_lettered.edits.json (always the three-digit form).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "velmora/model/record_file.h"

namespace velmora {

// "P" and the page number with at least three digits: P001, P012, P1234.
std::string page_code(int page);

// "{stem}.edits.json" in the folder, the stem being the page image's (from the
// folder listing), or P{page:03} when the page has no image.
std::string edits_json_path_for(const std::string& folder, int page);

// 旧版/{stem}_old{ext} of the page's present image when that file exists, else "".
std::string original_path_for(const std::string& folder, int page);

// For each page, whether the editor has saved it: its record file or its
// archived first version exists (the two files above). The folder is listed
// once for all pages, so a page list's marks cost one listing, not one per row.
std::vector<bool> pages_saved(const std::string& folder, const std::vector<int>& pages);

// The existing earlier-version files of the page: _fixed images (.jpg, .jpeg,
// .png), _fixed record file, _lettered images, _lettered record file.
std::vector<std::string> legacy_paths(const std::string& folder, int page);

// "{stem}.edits.json" beside the image file `image_path`.
std::string edits_json_path_beside(const std::string& image_path);

// ---- the archive ----------------------------------------------------------------

// The archive folder (ARCHIVE_DIRNAME) inside the page folder.
std::string archive_dir_of(const std::string& folder);

// Archive names of number n >= 1 for an image with stem `stem` and extension
// `ext` (".jpg", kept in its letter case): "{stem}_old{ext}" and
// "{stem}_old.edits.json" for n = 1, "{stem}_old{n}{ext}" and
// "{stem}_old{n}.edits.json" for n >= 2.
std::string archive_image_name(const std::string& stem, const std::string& ext, int n);
std::string archive_record_name(const std::string& stem, int n);

// The first n >= 1 for which neither archive name of number n exists in
// `archive_dir`, so numbers whose files were removed are used again. `exists`
// is asked about full paths; the overload without it looks at the disk.
int first_free_archive_number(const std::string& archive_dir, const std::string& stem,
                              const std::string& ext,
                              const std::function<bool(const std::string&)>& exists);
int first_free_archive_number(const std::string& archive_dir, const std::string& stem,
                              const std::string& ext);

}  // namespace velmora
