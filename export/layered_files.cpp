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

std::vector<std::string> write_layered_files(const std::string& folder, const std::string& stem,
                                             const LayeredPage& page, Formats formats) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  if (formats != Formats::Ora) names.push_back(stem + ".psd");
  if (formats != Formats::Psd) names.push_back(stem + ".ora");
  // Both files are encoded at once: each spends part of its time on one core.
  std::vector<std::vector<uint8_t>> bytes(names.size());
  typeset::parallel_for(names.size(), 2, [&](size_t i) {
    bytes[i] = names[i].ends_with(".psd") ? encode_psd(page) : encode_ora(page);
  });
  std::vector<std::string> temps;
  try {
    for (size_t i = 0; i < names.size(); ++i)
      temps.push_back(raster::write_temp_beside((fs::path(folder) / names[i]).string(), bytes[i].data(), bytes[i].size()));
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string path = (fs::path(folder) / names[i]).string();
      std::error_code ec;
      fs::rename(temps[i], path, ec);
      if (ec) throw std::runtime_error(path + ": " + ec.message());
      temps[i].clear();
    }
  } catch (...) {
    for (const std::string& t : temps)
      if (!t.empty()) std::remove(t.c_str());
    throw;
  }
  raster::sync_folder(folder.empty() ? "." : folder);
  return names;
}

}  // namespace layered
