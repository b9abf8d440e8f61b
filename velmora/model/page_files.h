// Names of a page's files in the page folder, and reading its record files.
//
// For a page whose image is P001.jpg: its record file P001.edits.json beside
// it; its archived first version 旧版/P001_old.jpg; files of the earlier
// version of the editor P001_fixed.{jpg,jpeg,png}, P001_fixed.edits.json,
// P001_lettered.{...}, P001_lettered.edits.json (always the three-digit form).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmora/model/records.h"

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

// Reads a record file. A missing file gives nullopt silently; a file that can't
// be read or parsed, or whose top level is not an object, gives nullopt and one
// call of `report` with the log line; an object without an "edits" list gives
// nullopt. Records are kept exactly as read.
std::optional<EditList> load_edits_json(const std::string& path,
                                        const std::function<void(const std::string&)>& report);

// The earlier version's records (the _fixed file's, then the _lettered file's),
// with all of the page's earlier-version files; (nullopt, {}) when there are none.
std::pair<std::optional<EditList>, std::vector<std::string>> load_legacy_edits(
    const std::string& folder, int page, const std::function<void(const std::string&)>& report);

}  // namespace velmora
