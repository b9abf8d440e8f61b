// The record file of a page, "{stem}.edits.json" beside its image: one JSON
// object {"schema", "base_image", "edits"} written byte for byte the same way
// every time, and read back with every record exactly as it was stored (key
// order and unknown fields included), so a read-then-write changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmora/model/records.h"

namespace velmora {

inline constexpr const char* RECORD_SCHEMA = "tobirako.studio/1";
// The schema of a file whose records use any typesetting option (lettering.h):
// readers that know only the first schema would draw those records another way.
inline constexpr const char* RECORD_SCHEMA_OPTIONS = "tobirako.studio/2";

// RECORD_SCHEMA_OPTIONS when any record holds an option field, else RECORD_SCHEMA.
const char* record_schema(const EditList& edits);

// The file's text: keys schema (record_schema), base_image, edits in that order; one space of
// indentation per level, every member on its own line, ": " after a key, ","
// after all but the last member, empty lists and objects as [] and {}; text
// as UTF-8 (only '"', '\' and control characters escaped); integers plainly
// (any 64-bit value); other numbers in the shortest form that reads back as
// the same double, with ".0" when whole (0.28, 1.0, 1e-05, 1e+16); no line
// end after the closing brace. Throws std::invalid_argument for a string
// that is not valid UTF-8 or a number that is not finite, naming the record.
std::string record_file_text(const std::string& base_image, const EditList& edits);

// The largest record file read: masks of the editor's regions and bubbles
// take kilobytes each, so a page with thousands of records stays far below.
inline constexpr std::uintmax_t kMaxRecordFileBytes = std::uintmax_t{64} << 20;

// Reads a record file. A missing file gives nullopt silently; a file that can't
// be read or parsed, or whose top level is not an object, gives nullopt and one
// call of `report` with "⚠️ {file name} を読めません: {error}" (a file larger
// than kMaxRecordFileBytes is refused so, unread); an object
// without an "edits" list gives nullopt silently. Records are kept exactly as
// read; schema and base_image are not looked at.
std::optional<EditList> load_edits_json(const std::string& path,
                                        const std::function<void(const std::string&)>& report);

// The same reading of a record file's text; `name` is the file name the
// report names. Text nested deeper than kMaxJsonNesting is refused as unreadable.
std::optional<EditList> edits_from_text(const std::string& text, const std::string& name,
                                        const std::function<void(const std::string&)>& report);

// The earlier version's records (the _fixed file's, then the _lettered file's),
// with all of the page's earlier-version files (legacy_paths); (nullopt, {})
// when together they hold no record.
std::pair<std::optional<EditList>, std::vector<std::string>> load_legacy_edits(
    const std::string& folder, int page, const std::function<void(const std::string&)>& report);

}  // namespace velmora
