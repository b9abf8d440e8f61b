// Whole-file reading and writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raster {

// Reads a whole file. Throws std::runtime_error "{path}: {reason}".
std::vector<uint8_t> read_file_bytes(const std::string& path);
std::string read_file_text(const std::string& path);

// Creates or truncates `path`, writes all the bytes, flushes them to the disk
// (fsync) and closes the file. A file it could not finish is removed, and
// std::runtime_error "{path}: {reason}" is thrown.
void write_file_synced(const std::string& path, const void* data, size_t size);

// Makes the folder's entries (files created, renamed or removed in it) durable:
// an fsync of the folder. File systems that cannot sync a folder are taken as
// done. Throws std::runtime_error "{path}: {reason}".
void sync_folder(const std::string& path);

// Writes the bytes to a fresh temporary file in the same folder, flushes it,
// renames it to `path` and syncs the folder, so that after a crash `path` holds
// either its old bytes or all the new ones. On any failure the temporary file
// is removed and std::runtime_error "{path}: {reason}" is thrown; an existing
// `path` is then left as it was (unless only the final folder sync failed).
void write_file_atomic(const std::string& path, const void* data, size_t size);

// The first step of write_file_atomic, for a caller that renames several files
// only once all are written: the bytes in a fresh temporary file beside `path`,
// flushed; returns its path. Nothing is left behind when it throws.
std::string write_temp_beside(const std::string& path, const void* data, size_t size);
inline void write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  write_file_atomic(path, bytes.data(), bytes.size());
}
inline void write_file_atomic(const std::string& path, const std::string& text) {
  write_file_atomic(path, text.data(), text.size());
}

}  // namespace raster
