// Font discovery: the default font file of the engine and the list of every
// Japanese face of the machine for the editor's font chooser.
#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace typeset {

// One listed face. `path` is the file as found in its folder (links are not
// resolved); `index` is the face's position inside a collection, 0 otherwise.
struct FontEntry {
  std::string name;
  std::string path;
  int index = 0;
  bool operator==(const FontEntry&) const = default;
};

// Thrown by find_font; what() is the whole user-facing message.
class FontNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// File name of the typeface that ships in the resource folder's "fonts".
inline constexpr const char* SHIPPED_FONT_FILE = "GenEiAntiqueNv6-M.ttf";

// Where a candidate path starts: the resource folder, the user's home folder,
// or nowhere (the path is absolute).
enum class FontBase { resource, home, absolute };
struct FontCandidate {
  FontBase base;
  const char* path;  // relative to `base` unless absolute
};

// Font files find_font tries, in order.
inline constexpr std::array<FontCandidate, 9> FONT_CANDIDATES = {{
    {FontBase::resource, "fonts/GenEiAntiqueNv6-M.ttf"},
    {FontBase::home, "Library/Fonts/GenEiAntiqueNv6-M.ttf"},
    {FontBase::absolute, "C:\\Windows\\Fonts\\GenEiAntiqueNv6-M.ttf"},
    {FontBase::absolute,
     "/System/Library/AssetsV2/com_apple_MobileAsset_Font8/"
     "c6dd5dda81ed310c2248630a4e62f4fd71316d91.asset/AssetData/"
     "ToppanBunkyuMidashiGothicStdN-ExtraBold.otf"},
    {FontBase::absolute, "/System/Library/Fonts/Hiragino Sans GB.ttc"},
    {FontBase::absolute, "C:\\Windows\\Fonts\\YuGothM.ttc"},
    {FontBase::absolute, "C:\\Windows\\Fonts\\meiryo.ttc"},
    {FontBase::absolute, "/System/Library/Fonts/Supplemental/Osaka.ttf"},
    {FontBase::absolute, "/Library/Fonts/Arial Unicode.ttf"},
}};

// FONT_CANDIDATES as paths of this machine and user (an entry under the home
// folder is left out when no home folder is known).
std::vector<std::string> font_candidate_paths();

// The folder holding the program's resources (its "fonts" subfolder holds the
// shipped typeface): $VELMORA_RESOURCE_DIR when set and not empty, else
// resource_dir_of_program for the running program.
std::filesystem::path _resource_dir();
// The resource folder of the program file `program`: its own folder when a "fonts"
// folder lies beside it; else, for an installed program, <its folder>/../share/velmora
// when that folder exists; else the source tree the program was built from.
std::filesystem::path resource_dir_of_program(const std::filesystem::path& program);

// A font folder and whether its subfolders are searched too.
struct FontFolder {
  std::filesystem::path path;
  bool subfolders = false;
  bool operator==(const FontFolder&) const = default;
};

// The font folders that exist, in search order, each once: resource/fonts,
// /System/Library/Fonts, /System/Library/Fonts/Supplemental, /Library/Fonts,
// ~/Library/Fonts, C:\Windows\Fonts, $LOCALAPPDATA/Microsoft/Windows/Fonts (only
// when LOCALAPPDATA is set and not empty), /usr/share/fonts, ~/.fonts, and on Linux
// ~/.local/share/fonts. The home folder is $HOME, else the account's home folder.
// Linux keeps its faces in subfolders of its three font trees (/usr/share/fonts,
// ~/.fonts, ~/.local/share/fonts), so on Linux those are searched at any depth;
// every other folder only for the files directly inside it. A folder named twice
// (through links) is kept at its first place, and searched at depth when any of
// its names is a tree.
std::vector<FontFolder> font_folders();
// The paths of font_folders().
std::vector<std::filesystem::path> _font_dirs();

// The font file to letter with. A non-empty `explicit_path` is returned as
// given when a file or folder of that name exists, and otherwise fails with
// "指定フォントが見つかりません: {explicit_path}". Without it: the first
// existing candidate, else the first existing .otf/.ttf/.ttc that
// `fc-list :lang=ja file` names (10 s limit; a missing or failing command finds
// nothing), else FontNotFound with the two-line "日本語フォントが見つかりませんでした。"
// message. The result always exists. Runs on any thread.
std::string find_font(const std::string& explicit_path = {});

// Every face in the font folders that maps both あ and 漢, named by its English
// full name (else family name, else file stem), one entry per display name
// (the first met wins), sorted by lower-cased name; with `shipped_first` the
// shipped typeface's faces lead. Folders are met in font_folders() order, and a
// folder's entries by code point; in a font tree a subfolder is searched where
// its name falls among them (depth first), each physical folder once however
// many links reach it, so link loops end. Each physical file is read once, and
// listed under the path by which it was first met. Missing folders and
// unreadable files or faces are skipped; never throws for them. Reads only
// character maps and naming tables. Keeps no state and may run on a background
// thread.
std::vector<FontEntry> list_japanese_fonts(bool shipped_first = true);

}  // namespace typeset
