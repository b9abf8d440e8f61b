#include "velmora/model/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "raster/file_io.h"
#include "velmora/model/page_files.h"
#include "velmora/model/save_journal.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

[[noreturn]] void fail(const std::string& path, int err) {
  throw std::runtime_error(path + ": " + std::strerror(err));
}

void write_synced(const std::string& path, std::string_view bytes) {
  raster::write_file_synced(path, bytes.data(), bytes.size());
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

bool remove_path(const std::string& path) {
  std::error_code ec;
  fs::remove(fs::path(path), ec);
  return !ec;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(fs::path(path), ec));
}

// The renames that move old files into the archive, with every archive name
// chosen before the first of them is done.
struct ArchivePlan {
  std::vector<std::string> make_dirs;  // archive folders to make first
  MoveLog moves;
  std::vector<std::string> names;  // archive file names, in the order of `moves`
};

// Plans moving `image` and `record` (each "" when it is not there) into the
// archive folder of `folder` under the first number free for `stem` and `ext`,
// names already planned counting as taken.
void plan_existing(const fs::path& folder, const std::string& stem, const std::string& ext,
                   const std::string& image, const std::string& record, const FileOps& ops,
                   ArchivePlan& plan) {
  const std::string dir = archive_dir_of(folder.string());
  if (std::find(plan.make_dirs.begin(), plan.make_dirs.end(), dir) == plan.make_dirs.end() && !ops.exists(dir))
    plan.make_dirs.push_back(dir);
  auto taken = [&](const std::string& p) {
    for (const Moved& m : plan.moves)
      if (m.to == p) return true;
    return ops.exists(p);
  };
  const int n = first_free_archive_number(dir, stem, ext, taken);
  auto move = [&](const std::string& from, const std::string& name) {
    plan.moves.push_back({from, (fs::path(dir) / name).string()});
    plan.names.push_back(name);
  };
  if (!image.empty()) move(image, archive_image_name(stem, ext, n));
  if (!record.empty()) move(record, archive_record_name(stem, n));
}

void plan_pair(const std::string& image_path, const std::string& record_path, const FileOps& ops,
               ArchivePlan& plan) {
  const bool has_image = ops.exists(image_path);
  const bool has_record = ops.exists(record_path);
  if (!has_image && !has_record) return;
  fs::path img(image_path);
  plan_existing(img.parent_path(), img.stem().string(), img.extension().string(),
                has_image ? image_path : std::string(), has_record ? record_path : std::string(), ops, plan);
}

void plan_legacy(const std::string& folder, int page, const FileOps& ops, ArchivePlan& plan) {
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
    plan_existing(fs::path(folder), stem, ext, image, record, ops, plan);
  }
}

// Makes the plan's folders and does its renames, each appended to `log` as done.
std::vector<std::string> carry_out(const ArchivePlan& plan, const FileOps& ops, MoveLog& log) {
  for (const std::string& dir : plan.make_dirs) ops.make_dir(dir);
  for (const Moved& m : plan.moves) {
    ops.rename(m.from, m.to);
    log.push_back(m);
  }
  return plan.names;
}

// The failure's message, with whatever could not be put back after it.
std::string with_problems(const std::string& what, const std::vector<std::string>& problems) {
  std::string out = what;
  for (const auto& p : problems) out += "; not put back: " + p;
  return out;
}

std::string parent_of(const std::string& path) {
  std::string dir = fs::path(path).parent_path().string();
  return dir.empty() ? std::string(".") : dir;
}

// The folders the renames moved files into, each once.
std::vector<std::string> target_dirs_of(const MoveLog& moves) {
  std::vector<std::string> dirs;
  for (const Moved& m : moves) {
    std::string dir = parent_of(m.to);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  return dirs;
}

}  // namespace

FileOps real_file_ops() {
  return FileOps{write_synced, rename_file, make_dir, raster::sync_folder, remove_path, exists};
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
  ArchivePlan plan;
  plan_pair(image_path, record_path, ops, plan);
  return carry_out(plan, ops, log);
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
  ArchivePlan plan;
  plan_legacy(folder, page, ops, plan);
  return carry_out(plan, ops, log);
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
  const std::string journal = save.image_path + SAVE_JOURNAL_SUFFIX;
  const std::string page_dir = parent_of(save.image_path);
  ArchivePlan plan;
  std::vector<std::string> made_dirs;
  MoveLog log;

  // Puts the folder back as it was; what could not be is named in the error.
  // While a move stays undone the journal and the temporaries stay too: the
  // next open of the folder finishes the save from them.
  auto put_back = [&](const std::string& what) {
    std::vector<std::string> problems = undo_moves(log, ops);
    if (!problems.empty()) return with_problems(what, problems);
    // The old files durable in place again before the journal goes.
    if (!log.empty()) {
      std::vector<std::string> dirs = target_dirs_of(log);
      dirs.push_back(page_dir);
      for (const std::string& dir : dirs) {
        try {
          ops.sync_dir(dir);
        } catch (const std::exception&) {
        }
      }
    }
    for (const std::string& tmp : {journal, image_tmp, record_tmp})
      if (ops.exists(tmp) && !ops.remove(tmp)) problems.push_back(tmp + ": cannot be removed");
    for (const std::string& dir : made_dirs) ops.remove(dir);  // only goes when empty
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
    plan_pair(save.image_path, save.record_path, ops, plan);
    plan_legacy(save.folder, save.page, ops, plan);
    MoveLog all = plan.moves;
    all.push_back({image_tmp, save.image_path});
    all.push_back({record_tmp, save.record_path});
    ops.write_synced(journal, save_journal_text(page_dir, all));
    ops.sync_dir(page_dir);

    for (const std::string& dir : plan.make_dirs) {
      ops.make_dir(dir);
      made_dirs.push_back(dir);
    }
    if (!made_dirs.empty()) ops.sync_dir(page_dir);

    for (const Moved& m : plan.moves) {
      ops.rename(m.from, m.to);
      log.push_back(m);
    }
    if (!plan.moves.empty()) {
      for (const std::string& dir : target_dirs_of(plan.moves)) ops.sync_dir(dir);
      ops.sync_dir(page_dir);
    }

    for (size_t i = plan.moves.size(); i < all.size(); ++i) {
      ops.rename(all[i].from, all[i].to);
      log.push_back(all[i]);
    }
    ops.sync_dir(page_dir);
  } catch (const RecordWriteError& e) {
    throw RecordWriteError(put_back(e.what()));
  } catch (const std::exception& e) {
    throw std::runtime_error(put_back(e.what()));
  }
  // Every file is in place; a journal that cannot go is only done again, as a
  // no-op, at the next open.
  ops.remove(journal);
  return plan.names;
}

}  // namespace velmora
