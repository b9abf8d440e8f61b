/*
 * Reads and writes one JSON object of settings. Loading passes the file's text to
 * settings_from_text, which lets only an object through; every other outcome becomes an empty
 * object. Saving builds the text with settings_text, then replaces the file in one atomic write.
 * No state is kept between calls, so a caller holds the object itself.
 */
#include "velmora/model/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "raster/file_io.h"
#include "velmora/model/json_nesting.h"
#include "velmora/model/window_look.h"

namespace fs = std::filesystem;

namespace velmora {

namespace {

// $HOME, else the account's home folder; the working folder only when neither is known.
fs::path home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to report; 16384 bytes are used then. The strings of pw
  // point into buf, so it must live until the path is built.
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return ".";
}

}  // namespace

std::string default_settings_path() {
  fs::path base;
  if (IS_MAC) {
    base = home_folder() / "Library" / "Application Support";
  } else if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) {
    base = appdata;
  } else {
    base = home_folder();
  }
  return (base / "Sorafune" / "velmora_settings.json").string();
}

nlohmann::ordered_json settings_from_text(const std::string& text) {
  if (json_nesting_within(text)) {
    // With false as last argument, bad text gives a discarded value instead of an exception.
    auto j = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!j.is_discarded() && j.is_object()) return j;
  }
  return nlohmann::ordered_json::object();
}

nlohmann::ordered_json load_settings(const std::string& path) {
  std::string text;
  try {
    text = raster::read_file_text(path);
  } catch (const std::exception&) {
    return nlohmann::ordered_json::object();
  }
  return settings_from_text(text);
}

std::string settings_text(const nlohmann::ordered_json& settings) {
  // Invalid UTF-8 becomes U+FFFD; the default handler would throw, and save_settings would write
  // nothing.
  return settings.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void save_settings(const std::string& path, const nlohmann::ordered_json& settings) {
  try {
    std::error_code ec;
    fs::create_directory(fs::path(path).parent_path(), ec);
    raster::write_file_atomic(path, settings_text(settings));
  } catch (const std::exception&) {
  }
}

}  // namespace velmora
