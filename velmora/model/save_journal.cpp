#include "velmora/model/save_journal.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "raster/file_io.h"
#include "velmora/model/page_files.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

constexpr const char* kJournalKind = "velmora save";
constexpr const char* kRecordExt = ".edits.json";

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// `name` without `tail`, or "" when it does not end so.
std::string without(const std::string& name, const std::string& tail) {
  return ends_with(name, tail) ? name.substr(0, name.size() - tail.size()) : std::string();
}

bool is_plain_name(const fs::path& p) {
  const std::string s = p.string();
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

// The folder as a path that ends in a separator, for comparing parents.
fs::path folder_key(const fs::path& p) { return (p / "").lexically_normal(); }

std::string relative_in(const std::string& folder, const std::string& path) {
  const fs::path p(path);
  const fs::path parent = folder_key(p.parent_path());
  if (parent == folder_key(fs::path(folder))) return p.filename().string();
  if (parent == folder_key(fs::path(archive_dir_of(folder))))
    return std::string(ARCHIVE_DIRNAME) + "/" + p.filename().string();
  throw std::runtime_error(path + ": not in the page folder " + folder);
}

// The full path of a journal entry, or "" when it names anything but a file of
// the folder or of its archive folder.
std::string full_path_of(const std::string& folder, const std::string& rel) {
  const fs::path r(rel);
  if (is_plain_name(r)) return (fs::path(folder) / r).string();
  const std::string archive_prefix = std::string(ARCHIVE_DIRNAME) + "/";
  if (rel.rfind(archive_prefix, 0) == 0 && is_plain_name(fs::path(rel.substr(archive_prefix.size()))))
    return (fs::path(folder) / rel).string();
  return {};
}

bool is_record_file_name(const std::string& name) {
  const std::string stem = without(name, kRecordExt);
  return !stem.empty() && stem.find('/') == std::string::npos && !is_derived_stem(stem);
}

// Regular files directly in the folder (links are never ours), by name.
std::vector<std::string> file_names_in(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code ec2;
    if (it->symlink_status(ec2).type() == fs::file_type::regular) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What one journal's renames need: the index of each not done yet, or the
// problem when the files do not match it. Renames are judged in order as if
// the earlier ones had been done: a target that exists is done (archive names
// were free when the save chose them, and a page file's name is free again
// only after its old file went into the archive); otherwise the source must be
// there.
struct Pending {
  std::vector<size_t> todo;
  std::string problem;
};
Pending pending_moves(const std::vector<Moved>& moves, const FileOps& ops) {
  std::map<std::string, bool> after;  // existence once the earlier pending renames are done
  auto there = [&](const std::string& p) {
    auto it = after.find(p);
    return it != after.end() ? it->second : ops.exists(p);
  };
  Pending out;
  for (size_t i = 0; i < moves.size(); ++i) {
    const Moved& m = moves[i];
    if (there(m.to)) continue;
    if (!there(m.from)) {
      out.problem = m.from + ": missing, so " + m.to + " cannot be made";
      out.todo.clear();
      return out;
    }
    after[m.from] = false;
    after[m.to] = true;
    out.todo.push_back(i);
  }
  return out;
}

// Does the journal's remaining renames and removes it; "" or the problem.
std::string finish(const std::string& journal, const std::vector<Moved>& moves, const FileOps& ops) {
  Pending pending = pending_moves(moves, ops);
  if (!pending.problem.empty()) return journal + ": the files no longer match it (" + pending.problem + ")";
  try {
    std::set<std::string> folders;
    for (size_t i : pending.todo) {
      const std::string dir = fs::path(moves[i].to).parent_path().string();
      if (!ops.exists(dir)) {
        ops.make_dir(dir);
        ops.sync_dir(fs::path(dir).parent_path().string());
      }
      ops.rename(moves[i].from, moves[i].to);
      folders.insert(fs::path(moves[i].from).parent_path().string());
      folders.insert(dir);
    }
    // Every rename durable before the journal that asks for them goes.
    for (const std::string& dir : folders) ops.sync_dir(dir);
  } catch (const std::exception& e) {
    return journal + ": cannot finish the save: " + e.what();
  }
  if (!ops.remove(journal)) return journal + ": cannot be removed";
  return {};
}

// Whether every rename of a page's journal is of that page's own files: the
// page's stem followed by "." or "_" (its image, its record file, their
// ".saving" forms, its earlier editor's files and their archived copies). A
// journal in a folder from elsewhere can then move nothing of another page.
bool moves_only_page_files(const std::vector<Moved>& moves, const std::string& stem) {
  auto own = [&](const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    return name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
           (name[stem.size()] == '.' || name[stem.size()] == '_');
  };
  return std::all_of(moves.begin(), moves.end(), [&](const Moved& m) { return own(m.from) && own(m.to); });
}

}  // namespace

std::string save_journal_text(const std::string& folder, const std::vector<Moved>& moves) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Moved& m : moves) list.push_back({relative_in(folder, m.from), relative_in(folder, m.to)});
  nlohmann::ordered_json j = {{"journal", kJournalKind}, {"moves", list}};
  return j.dump(1, ' ', false);
}

JournalRead read_save_journal(const std::string& folder, const std::string& text) {
  JournalRead out;
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return out;  // Cut
  out.state = JournalState::NotAJournal;
  if (!j.is_object() || j.value("journal", std::string()) != kJournalKind || !j.contains("moves") ||
      !j["moves"].is_array() || j["moves"].empty())
    return out;
  std::vector<Moved> moves;
  for (const auto& m : j["moves"]) {
    if (!m.is_array() || m.size() != 2 || !m[0].is_string() || !m[1].is_string()) return out;
    std::string from = full_path_of(folder, m[0].get<std::string>());
    std::string to = full_path_of(folder, m[1].get<std::string>());
    if (from.empty() || to.empty()) return out;
    moves.push_back({std::move(from), std::move(to)});
  }
  out.state = JournalState::Whole;
  out.moves = std::move(moves);
  return out;
}

bool is_save_temporary_name(const std::string& name) {
  const std::string target = without(name, SAVING_SUFFIX);
  return !target.empty() && (is_page_image_name(target) || is_record_file_name(target));
}

bool is_save_journal_name(const std::string& name) {
  const std::string image = without(name, SAVE_JOURNAL_SUFFIX);
  return !image.empty() && is_page_image_name(image);
}

SaveRecovery recover_interrupted_saves(const std::string& folder, const FileOps& ops) {
  SaveRecovery out;
  const std::vector<std::string> names = file_names_in(folder);
  std::set<std::string> kept;  // temporaries a journal left in place still needs
  for (const std::string& name : names) {
    if (!is_save_journal_name(name)) continue;
    const std::string journal = (fs::path(folder) / name).string();
    // The temporaries of this page, should its journal be unusable.
    const std::string image = without(name, SAVE_JOURNAL_SUFFIX);
    const std::string own[] = {image + SAVING_SUFFIX, fs::path(image).stem().string() + kRecordExt + SAVING_SUFFIX};
    std::string text;
    try {
      text = raster::read_file_text(journal);
    } catch (const std::exception& e) {
      out.problems.push_back(e.what());
      kept.insert(std::begin(own), std::end(own));
      continue;
    }
    JournalRead read = read_save_journal(folder, text);
    if (read.state == JournalState::Whole && !moves_only_page_files(read.moves, fs::path(image).stem().string()))
      read.state = JournalState::NotAJournal;
    if (read.state == JournalState::Cut) {
      if (ops.remove(journal))
        out.removed.push_back(name);
      else
        out.problems.push_back(journal + ": cannot be removed");
      continue;
    }
    std::string problem = read.state == JournalState::NotAJournal
                              ? journal + ": not a journal of this editor's saves; left as it is"
                              : finish(journal, read.moves, ops);
    if (problem.empty()) {
      out.completed.push_back(image);
      continue;
    }
    out.problems.push_back(problem);
    kept.insert(std::begin(own), std::end(own));
    for (const Moved& m : read.moves) kept.insert(fs::path(m.from).filename().string());
  }
  for (const std::string& name : names) {
    if (!is_save_temporary_name(name) || kept.count(name)) continue;
    const std::string path = (fs::path(folder) / name).string();
    if (!ops.exists(path)) continue;  // renamed into place just now
    if (ops.remove(path))
      out.removed.push_back(name);
    else
      out.problems.push_back(path + ": cannot be removed");
  }
  return out;
}

}  // namespace velmora
