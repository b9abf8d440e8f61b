#include "velmora/model/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "velmora/model/page_files.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

[[noreturn]] void fail(const std::string& path, int err) {
  throw std::runtime_error(path + ": " + std::strerror(err));
}

void write_synced(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(path, errno);
  auto give_up = [&](int err) {
    ::close(fd);
    ::unlink(path.c_str());
    fail(path, err);
  };
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      give_up(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) give_up(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    fail(path, err);
  }
}

void rename_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw std::runtime_error(from + ": cannot move to " + to + ": " + std::strerror(errno));
}

void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return;
  int err = errno;
  std::error_code ec;
  if (err == EEXIST && fs::is_directory(fs::path(path), ec)) return;
  fail(path, err);
}

void sync_dir(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path, errno);
  // Some file systems cannot sync a folder (EINVAL); their renames are as
  // durable as they get.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int err = errno;
    ::close(fd);
    fail(path, err);
  }
  ::close(fd);
}

bool remove_path(const std::string& path) {
  std::error_code ec;
  fs::remove(fs::path(path), ec);
  return !ec;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(fs::path(path), ec));
}

// Moves `image` and `record` (each "" when it is not there) into the archive
// folder of `folder` under the first number free for `stem` and `ext`.
std::vector<std::string> archive_existing(const fs::path& folder, const std::string& stem,
                                          const std::string& ext, const std::string& image,
                                          const std::string& record, const FileOps& ops,
                                          MoveLog& log) {
  const std::string dir = archive_dir_of(folder.string());
  if (!ops.exists(dir)) ops.make_dir(dir);
  const int n = first_free_archive_number(dir, stem, ext, ops.exists);
  std::vector<std::string> names;
  auto move = [&](const std::string& from, const std::string& name) {
    std::string to = (fs::path(dir) / name).string();
    ops.rename(from, to);
    log.push_back({from, to});
    names.push_back(name);
  };
  if (!image.empty()) move(image, archive_image_name(stem, ext, n));
  if (!record.empty()) move(record, archive_record_name(stem, n));
  return names;
}

// The failure's message, with whatever could not be put back after it.
std::string with_problems(const std::string& what, const std::vector<std::string>& problems) {
  std::string out = what;
  for (const auto& p : problems) out += "; not put back: " + p;
  return out;
}

}  // namespace

FileOps real_file_ops() {
  return FileOps{write_synced, rename_file, make_dir, sync_dir, remove_path, exists};
}

std::vector<std::string> undo_moves(const MoveLog& log, const FileOps& ops) {
  std::vector<std::string> problems;
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    try {
      ops.rename(it->to, it->from);
    } catch (const std::exception& e) {
      problems.push_back(e.what());
    }
  }
  return problems;
}

std::vector<std::string> archive_pair(const std::string& image_path, const std::string& record_path,
                                      const FileOps& ops, MoveLog& log) {
  const bool has_image = ops.exists(image_path);
  const bool has_record = ops.exists(record_path);
  if (!has_image && !has_record) return {};
  fs::path img(image_path);
  return archive_existing(img.parent_path(), img.stem().string(), img.extension().string(),
                          has_image ? image_path : std::string(),
                          has_record ? record_path : std::string(), ops, log);
}

std::vector<std::string> archive_pair(const std::string& image_path, const std::string& record_path,
                                      const FileOps& ops) {
  MoveLog log;
  try {
    return archive_pair(image_path, record_path, ops, log);
  } catch (const std::exception& e) {
    throw std::runtime_error(with_problems(e.what(), undo_moves(log, ops)));
  }
}

std::vector<std::string> archive_legacy(const std::string& folder, int page, const FileOps& ops,
                                        MoveLog& log) {
  std::vector<std::string> names;
  for (const char* suffix : LEGACY_SUFFIXES) {
    const std::string stem = page_code(page) + suffix;
    std::string image, ext = PAGE_IMAGE_EXTS[0];
    for (const char* e : PAGE_IMAGE_EXTS) {
      std::string p = (fs::path(folder) / (stem + e)).string();
      if (ops.exists(p)) {
        image = p;
        ext = e;
        break;
      }
    }
    std::string record = (fs::path(folder) / (stem + ".edits.json")).string();
    if (!ops.exists(record)) record.clear();
    if (image.empty() && record.empty()) continue;
    auto moved = archive_existing(fs::path(folder), stem, ext, image, record, ops, log);
    names.insert(names.end(), moved.begin(), moved.end());
  }
  return names;
}

std::vector<std::string> archive_legacy(const std::string& folder, int page, const FileOps& ops) {
  MoveLog log;
  try {
    return archive_legacy(folder, page, ops, log);
  } catch (const std::exception& e) {
    throw std::runtime_error(with_problems(e.what(), undo_moves(log, ops)));
  }
}

std::vector<std::string> save_page_files(const PageSave& save, const FileOps& ops) {
  const std::string image_tmp = save.image_path + SAVING_SUFFIX;
  const std::string record_tmp = save.record_path + SAVING_SUFFIX;
  const std::string archive_dir = archive_dir_of(save.folder);
  const bool had_archive = ops.exists(archive_dir);
  MoveLog log;

  // Puts the folder back as it was; what could not be is named in the error.
  auto put_back = [&](const std::string& what) {
    std::vector<std::string> problems = undo_moves(log, ops);
    for (const std::string& tmp : {image_tmp, record_tmp})
      if (ops.exists(tmp) && !ops.remove(tmp)) problems.push_back(tmp + ": cannot be removed");
    if (!had_archive) ops.remove(archive_dir);  // only goes when empty
    return with_problems(what, problems);
  };

  try {
    ops.write_synced(image_tmp, std::string_view(reinterpret_cast<const char*>(save.image_bytes.data()),
                                                 save.image_bytes.size()));
    try {
      ops.write_synced(record_tmp, save.record_text);
    } catch (const std::exception& e) {
      throw RecordWriteError(e.what());
    }
    std::vector<std::string> names = archive_pair(save.image_path, save.record_path, ops, log);
    std::vector<std::string> legacy = archive_legacy(save.folder, save.page, ops, log);
    names.insert(names.end(), legacy.begin(), legacy.end());
    ops.rename(image_tmp, save.image_path);
    log.push_back({image_tmp, save.image_path});
    ops.rename(record_tmp, save.record_path);
    log.push_back({record_tmp, save.record_path});
    if (!names.empty()) ops.sync_dir(archive_dir);
    ops.sync_dir(save.folder);
    return names;
  } catch (const RecordWriteError& e) {
    throw RecordWriteError(put_back(e.what()));
  } catch (const std::exception& e) {
    throw std::runtime_error(put_back(e.what()));
  }
}

}  // namespace velmora
