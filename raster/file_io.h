// Whole-file reading and writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raster {

// Reads a whole file. Throws std::runtime_error "{path}: {reason}".
std::vector<uint8_t> read_file_bytes(const std::string& path);
std::string read_file_text(const std::string& path);

// Writes the bytes to a fresh temporary file in the same folder, flushes it and
// renames it to `path`. On any failure the temporary file is removed and
// std::runtime_error "{path}: {reason}" is thrown; an existing `path` is then
// left as it was.
void write_file_atomic(const std::string& path, const void* data, size_t size);
inline void write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  write_file_atomic(path, bytes.data(), bytes.size());
}
inline void write_file_atomic(const std::string& path, const std::string& text) {
  write_file_atomic(path, text.data(), text.size());
}

}  // namespace raster
