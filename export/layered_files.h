// Writing a page's layered files beside its image or into an output folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/layered_image.h"

namespace layered {

// Which layered files to write.
enum class Formats { Psd, Ora, Both };

// "psd", "ora" or "both"; nothing for any other word.
std::optional<Formats> parse_formats(std::string_view word);

// The files `formats` asks for, {stem}.psd and/or {stem}.ora, encoded at once:
// (file name, bytes), the PSD first. Throws ExportError for a page the format
// cannot hold.
std::vector<std::pair<std::string, std::vector<uint8_t>>> encode_layered_files(const std::string& stem,
                                                                              const LayeredPage& page, Formats formats);

// Writes {stem}.psd and/or {stem}.ora into `folder`: both are encoded, written
// completely under temporary names, and only then renamed over their names, so
// a failure leaves no file behind and an earlier file of the same name as it
// was. Returns the names written (not paths), the PSD first. Throws
// ExportError for a page the format cannot hold and std::runtime_error naming
// the file and the reason when one cannot be written.
std::vector<std::string> write_layered_files(const std::string& folder, const std::string& stem,
                                             const LayeredPage& page, Formats formats);

}  // namespace layered
