/*
 * Encodes a page into the requested formats in memory and, for write_layered_files, puts the
 * results on disk in two passes: temporary files first, then renames. Encoding comes before any
 * disk work, so a page that cannot be encoded touches nothing in the folder.
 */
#include "export/layered_files.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "export/ora_writer.h"
#include "export/psd_writer.h"
#include "raster/file_io.h"
#include "typeset_bubbles/worker_pool.h"

namespace layered {

std::optional<Formats> parse_formats(std::string_view word) {
  if (word == "psd") return Formats::Psd;
  if (word == "ora") return Formats::Ora;
  if (word == "both") return Formats::Both;
  return std::nullopt;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> encode_layered_files(const std::string& stem,
                                                                              const LayeredPage& page, Formats formats) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  // Both passes this test and the next, which puts the PSD first. The names are in place before
  // the parallel part, so each task fills only its own element and the vector never grows under
  // it.
  if (formats != Formats::Ora) files.emplace_back(stem + ".psd", std::vector<uint8_t>{});
  if (formats != Formats::Psd) files.emplace_back(stem + ".ora", std::vector<uint8_t>{});
  // Both files are encoded at once: each spends part of its time on one core.
  typeset::parallel_for(files.size(), 2, [&](size_t i) {
    files[i].second = files[i].first.ends_with(".psd") ? encode_psd(page) : encode_ora(page);
  });
  return files;
}

std::vector<std::string> write_layered_files(const std::string& folder, const std::string& stem,
                                             const LayeredPage& page, Formats formats) {
  namespace fs = std::filesystem;
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = encode_layered_files(stem, page, formats);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  std::vector<std::string> temps;
  try {
    // Every temporary file is complete before the first rename, so a failed write here leaves the
    // existing files as they were.
    for (size_t i = 0; i < names.size(); ++i)
      temps.push_back(raster::write_temp_beside((fs::path(folder) / names[i]).string(), files[i].second.data(),
                                                files[i].second.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string path = (fs::path(folder) / names[i]).string();
      std::error_code ec;
      fs::rename(temps[i], path, ec);
      if (ec) throw std::runtime_error(path + ": " + ec.message());
      // An empty entry marks a temporary file that has been renamed and no longer exists under
      // that name; the handler below removes only the others.
      temps[i].clear();
    }
  } catch (...) {
    for (const std::string& t : temps)
      if (!t.empty()) std::remove(t.c_str());
    throw;
  }
  // An empty folder joins to a bare file name, which means the current directory, hence ".".
  raster::sync_folder(folder.empty() ? "." : folder);
  return names;
}

}  // namespace layered
