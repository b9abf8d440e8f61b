// The journal of a page's save and the clearing-up, at the next open of the
// folder, after a save that was killed part way.
//
// The journal "{image file name}.saving.journal" lists every rename of one
// save in order, the old files into the archive first and then the new files
// from their ".saving" names into place, with paths relative to the page
// folder (a plain name, or "旧版/" and a plain name). It is complete on disk
// before the first rename, so:
//  - without a whole journal no rename was done: the page's old files are all
//    in place and its ".saving" files are only an unfinished new version;
//  - with one, the save is finished by doing the renames not done yet.
#pragma once

#include <string>
#include <vector>

#include "velmora/model/archive.h"

namespace velmora {

// The journal's text for these renames, all of whose paths lie in `folder` or
// in its archive folder. Throws std::runtime_error for a path elsewhere.
std::string save_journal_text(const std::string& folder, const std::vector<Moved>& moves);

enum class JournalState {
  Whole,       // the renames, as full paths
  Cut,         // not a whole JSON text: written by a save killed before its first rename
  NotAJournal  // JSON of another shape, or a path outside the folder and its archive
};
struct JournalRead {
  JournalState state = JournalState::Cut;
  std::vector<Moved> moves;
};
JournalRead read_save_journal(const std::string& folder, const std::string& text);

// Names of a save's own files, in the page folder: "{page image}.saving",
// "{stem}.edits.json.saving" and "{page image}.saving.journal", a page image
// being a name that can be a page (is_page_image_name). Other names ending in
// ".saving", such as notes.txt.saving or P001_old.jpg.saving, are not ours.
bool is_save_temporary_name(const std::string& name);
bool is_save_journal_name(const std::string& name);

struct SaveRecovery {
  std::vector<std::string> completed;  // page images whose interrupted save was finished
  std::vector<std::string> removed;    // file names of an unfinished save's files removed
  std::vector<std::string> problems;   // "{path}: {reason}" of what was left as it was
};

// Finishes or clears away the saves that were killed in `folder`: every whole
// journal's renames not yet done are done (the archive folder made when
// missing), the folders synced and the journal removed; then a cut journal and
// the ".saving" files of no whole journal are removed. A journal that does not
// match the files (a rename whose source and target are both missing) or
// whose renames fail is left, with its ".saving" files, and named in
// `problems`. Nothing else in the folder is touched. Idempotent: killed itself,
// it is simply run again.
SaveRecovery recover_interrupted_saves(const std::string& folder, const FileOps& ops = real_file_ops());

}  // namespace velmora
