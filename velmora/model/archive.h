// Moving a page's replaced files into the archive folder 旧版, and the file
// steps of saving a page, which never leave the page half-saved: the new files
// are written in full before anything moves, and a failure puts back whatever
// had moved.
//
// Leftovers of a save that was killed: "{file name}.saving" (SAVING_SUFFIX) in
// the page folder, such as P001.jpg.saving and P001.edits.json.saving. They
// are only ever this program's temporaries and can be removed at folder open.
// A complete one whose page file is missing is the newest version of a save
// killed between archiving the old files and renaming the new ones in.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr const char* SAVING_SUFFIX = ".saving";

// The file-system calls of archiving and saving, replaceable so that a test
// can make any one of them fail. Failures throw std::runtime_error naming the
// path and the reason.
struct FileOps {
  // Creates or truncates `path`, writes all of `bytes`, fsyncs and closes it;
  // a file it could not finish is removed before it throws.
  std::function<void(const std::string& path, std::string_view bytes)> write_synced;
  // Renames within one file system (an existing target is replaced).
  std::function<void(const std::string& from, const std::string& to)> rename;
  // Makes one folder level; an existing folder is fine.
  std::function<void(const std::string& path)> make_dir;
  // Makes the folder's entries durable (fsync of the folder).
  std::function<void(const std::string& path)> sync_dir;
  // Removes a file or an empty folder; never throws, false when it could not.
  std::function<bool(const std::string& path)> remove;
  // Whether anything (a dangling link too) has that name.
  std::function<bool(const std::string& path)> exists;
};

FileOps real_file_ops();

// One rename done, in the order done, so that it can be undone.
struct Moved {
  std::string from, to;
};
using MoveLog = std::vector<Moved>;

// Renames back, newest first. Returns one "{path}: {reason}" per file that
// could not be put back (none normally).
std::vector<std::string> undo_moves(const MoveLog& log, const FileOps& ops);

// Moves the image and its record file, those that exist, into the archive
// folder beside the image (made when missing, one level) under the first free
// number. Returns the archive file names, the image's first; nothing, and no
// folder made, when neither file exists. Each rename is appended to `log` as
// it is done; the overload without a log puts back its own moves when a later
// one fails. Throws std::runtime_error.
std::vector<std::string> archive_pair(const std::string& image_path, const std::string& record_path,
                                      const FileOps& ops, MoveLog& log);
std::vector<std::string> archive_pair(const std::string& image_path, const std::string& record_path,
                                      const FileOps& ops = real_file_ops());

// Archives the page's earlier-version files: for _fixed and then _lettered,
// the stem P{page:03}{suffix}, its first existing image of .jpg, .jpeg, .png and
// its record file, as archive_pair (without an image "{stem}.jpg" stands in
// for the free-number test). Returns all archive names moved, in order.
std::vector<std::string> archive_legacy(const std::string& folder, int page, const FileOps& ops,
                                        MoveLog& log);
std::vector<std::string> archive_legacy(const std::string& folder, int page,
                                        const FileOps& ops = real_file_ops());

// One page's save.
struct PageSave {
  std::string folder;                // the page folder
  int page = 0;                      // the page number (for its earlier-version files)
  std::string image_path;            // the page's image file, written anew
  std::string record_path;           // its record file, "{stem}.edits.json" beside it
  std::vector<uint8_t> image_bytes;  // the new image, already encoded
  std::string record_text;           // the record file's whole text (record_file_text)
};

// Writing the record file's temporary failed; the save did nothing.
struct RecordWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Saves one page: writes the image and the record file to "{path}.saving" and
// fsyncs them; then archives the old pair (archive_pair) and the earlier-
// version files (archive_legacy); then renames the temporaries into place
// and fsyncs the folders. Returns the archive names (the pair's, then the
// earlier-version ones). On any failure the folder is left as it was before
// (moves put back, temporaries and a newly made archive folder removed) and
// std::runtime_error with the failure's message is thrown, RecordWriteError
// when the record file's temporary could not be written.
std::vector<std::string> save_page_files(const PageSave& save, const FileOps& ops = real_file_ops());

}  // namespace velmora
