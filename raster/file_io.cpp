/*
 * Reads whole files and writes them so that the bytes reach the disk before success is reported.
 * Both writing paths go through write_all_and_sync; one writes the target directly, the other a
 * temporary file that write_file_atomic then renames over it. The order is fixed: sync the data,
 * rename, then sync the folder. System errors are captured as errno values before any cleanup call
 * and thrown by fail with the caller's path in front.
 */
#include "raster/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace raster {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
  throw std::runtime_error(path + ": " + reason);
}

// Writes all of [data, data + size) to `fd`, then fsyncs it; the errno of the
// first failure, or 0.
int write_all_and_sync(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // write may accept fewer bytes than asked, so the loop advances by n; a call interrupted by a
    // signal is simply repeated.
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

void write_file_synced(const std::string& path, const void* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(path, std::strerror(errno));
  int err = write_all_and_sync(fd, data, size);
  // The close runs even after a failed write so the descriptor is not leaked, and its error counts
  // only if nothing failed earlier.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    fail(path, std::strerror(err));
  }
}

void sync_folder(const std::string& path) {
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path, std::strerror(errno));
  // Some file systems cannot sync a folder (EINVAL); their entries are as
  // durable as they get.
  int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  if (err != 0) fail(path, std::strerror(err));
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw, so a missing file goes on to the open below and is
  // reported there.
  if (std::filesystem::is_directory(path, ec)) fail(path, "is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, std::strerror(errno));
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail(path, "read error");
  return out;
}

std::string read_file_text(const std::string& path) {
  auto b = read_file_bytes(path);
  return std::string(b.begin(), b.end());
}

// The caller owns the returned file and must rename or remove it.
std::string write_temp_beside(const std::string& path, const void* data, size_t size) {
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // O_EXCL with mode 0666 gives the usual permissions of a new file (the umask
  // applies) without touching the process-wide umask, so concurrent writers are safe.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%d-%u-%08x", static_cast<int>(::getpid()), counter++, rd());
    // Staying in the target's folder lets the later rename replace it within one file system. For
    // a.png the name looks like .a.png.tmp1234-0-89abcdef.
    tmp = (dir / ("." + target.filename().string() + suffix)).string();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name that is already taken is worth another try; other errors would just repeat.
    if (fd < 0 && errno != EEXIST) fail(path, std::strerror(errno));
  }
  if (fd < 0) fail(path, "cannot create a temporary file beside it");
  int err = write_all_and_sync(fd, data, size);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    fail(path, std::strerror(err));
  }
  return tmp;
}

void write_file_atomic(const std::string& path, const void* data, size_t size) {
  const std::string tmp = write_temp_beside(path, data, size);
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved first because unlink may overwrite errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    fail(path, std::strerror(err));
  }
  // The new name is durable only once the folder is.
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  // By now `path` already holds the new bytes, so the message says so and nothing is undone.
  try {
    sync_folder(dir.empty() ? "." : dir.string());
  } catch (const std::exception& e) {
    fail(path, std::string("written, but its folder could not be synced: ") + e.what());
  }
}

}  // namespace raster
