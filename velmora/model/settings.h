// The per-user settings file that remembers the last folder.
//
// A JSON object in UTF-8, non-ASCII written as is, one space of indentation per
// level, no line end after the closing brace. Reading never fails (anything
// unusable counts as empty settings); writing fails silently.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velmora {

// Sorafune/velmora_settings.json under ~/Library/Application Support on macOS,
// elsewhere under $APPDATA, or the home folder when APPDATA is not set.
std::string default_settings_path();

// The settings object; an empty object when the file is missing, unreadable,
// not JSON or not an object.
nlohmann::ordered_json load_settings(const std::string& path);

// The settings object of a settings file's text, by the same rules; text
// nested deeper than kMaxJsonNesting counts as unusable.
nlohmann::ordered_json settings_from_text(const std::string& text);

// Replaces the file by `settings`, creating its folder (one level) when missing.
// Every failure is ignored.
void save_settings(const std::string& path, const nlohmann::ordered_json& settings);

// The text written for `settings`.
std::string settings_text(const nlohmann::ordered_json& settings);

}  // namespace velmora
