// Moving a page's replaced files into the archive folder 旧版, and the file
// steps of saving a page, which never leave the page half-saved: the new files
// are written in full and flushed before anything moves, a journal of the
// renames is flushed before the first of them, and a failure puts back
// whatever had moved. A save killed (or cut by a power loss) part way is
// finished or undone by recover_interrupted_saves (save_journal.h) at the next
// open of the folder.
//
// The files a save makes beside the page, all removed by the time it returns:
// "{file name}.saving" (SAVING_SUFFIX), the new image and record file under
// temporary names, such as P001.jpg.saving and P001.edits.json.saving, and
// "{image file name}.saving.journal" (SAVE_JOURNAL_SUFFIX), the renames still
// to do.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr const char* SAVING_SUFFIX = ".saving";
inline constexpr const char* SAVE_JOURNAL_SUFFIX = ".saving.journal";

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

// Saves one page, in this order, each step durable before the next starts:
//  1. writes the image and the record file to "{path}.saving", fsynced;
//  2. chooses the archive names of the old pair (as archive_pair) and of the
//     earlier-version files (as archive_legacy) and writes the journal of all
//     the renames, those and then the two temporaries into place, fsynced,
//     and syncs the page folder;
//  3. makes the archive folder when missing, syncs the page folder;
//  4. moves the old files into the archive, syncs the archive and page folders;
//  5. renames the image's and then the record file's temporary into place,
//     syncs the page folder;
//  6. removes the journal.
// Killed before the journal is whole, the old files are all in place (and no
// archive folder was made); killed after, the journal says how to finish.
// Returns the archive names (the pair's, then the earlier-version ones). On
// any failure the moves are put back and the folder is left as it was before
// (temporaries, journal and a newly made archive folder removed), and
// std::runtime_error with the failure's message is thrown, RecordWriteError
// when the record file's temporary could not be written. When a move cannot be
// put back the message names it, and the temporaries and the journal stay, so
// the next open of the folder finishes the save.
std::vector<std::string> save_page_files(const PageSave& save, const FileOps& ops = real_file_ops());

}  // namespace velmora
