// The page folder as a work list: which files are pages, in which order, what
// the inspection list says about each, and which file is the page script.
// Nothing is cached: every call reads the folder again.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "typeset_bubbles/page_script.h"

namespace velmora {

inline constexpr std::array<const char*, 3> PAGE_IMAGE_EXTS = {".jpg", ".jpeg", ".png"};
inline constexpr const char* ARCHIVE_DIRNAME = "旧版";
inline constexpr std::array<const char*, 2> LEGACY_SUFFIXES = {"_fixed", "_lettered"};

// One work-list entry.
struct Target {
  int page = 0;
  std::string verdict;              // "regen", "minor", or anything else meaning no finding
  std::string label;                // kept, shown nowhere
  std::vector<std::string> issues;  // one finding per item (items that are not texts as their JSON)
  std::vector<nlohmann::json> panels;  // flagged panel ids as the inspection list wrote them
  std::string file;                 // folder / file name; empty when only the list names the page
  bool flagged() const { return verdict == "regen" || verdict == "minor"; }
  friend bool operator==(const Target&, const Target&) = default;
};

// True when the inspection's panel id names the script's panel: numbers by
// value, texts by text, booleans by value; a number never equals a text.
bool panel_id_equal(const nlohmann::json& listed, const typeset::ScriptValue& script_panel);

struct PageImage {
  int page;
  std::string path;
  friend bool operator==(const PageImage&, const PageImage&) = default;
};

// The folder's pages in page order. Files named P/p + one to three digits
// (+ "_typeset") are pages by their number, one file per number by rank (plain
// before _typeset, then .jpg, .jpeg, .png; ties go to the first listed), and
// then no other image is a page. Without any such name every image is a page,
// numbered 1, 2, ... in natural order of the whole name. Archived and earlier-
// version files (stems ending _old[digits], _fixed, _lettered, _recovered) and
// subfolders never count. Empty when the folder can't be read.
std::vector<PageImage> list_page_images(const std::string& folder);

// Archived and earlier-version stems: ending _old + digits, _fixed, _lettered
// or _recovered, in any letter case.
bool is_derived_stem(const std::string& stem);
// A file name (no folder) that can be a page: a page-image extension in any
// letter case and a stem that is not derived.
bool is_page_image_name(const std::string& name);

// Path of page `page`'s image in the folder as it is now, or "".
std::string page_image_path(const std::string& folder, int page);

// Applies an inspection list's text to `by_page` (entries by page number) by
// the rules of build_targets; false, with nothing applied, when the list is
// unusable (nesting deeper than kMaxJsonNesting included).
bool apply_inspection_text(const std::string& text, std::map<int, Target>& by_page);

// The work list in ascending page order and the inspection list's path ("" when
// none was read). `list_path` empty means the folder's own repair_list.json. An
// unusable list (unreadable, not JSON, a byte-order mark, a wrong shape, a page
// that is not a whole number) is ignored whole.
std::pair<std::vector<Target>, std::string> build_targets(const std::string& folder,
                                                          const std::string& list_path = "");

// The page script to use: script.yaml, else script.yml, else the first *.yaml /
// *.yml by name; "" when there is none.
std::string find_yaml_in(const std::string& folder);

}  // namespace velmora
