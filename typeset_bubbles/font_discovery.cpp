// Each file is opened and mapped once and FreeType opens its faces from the
// mapping, so a collection is opened once for all its faces. FreeType parses only
// the face's header tables when it opens it; no glyph is ever loaded, and only
// the character maps and the naming table are queried.
#include "typeset_bubbles/font_discovery.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "raster/utf8.h"
#include "typeset_bubbles/run_command.h"
#include "typeset_bubbles/unicode_text.h"

namespace fs = std::filesystem;

namespace typeset {
namespace {

// A HOME that is unset or empty falls through to the user database; nullopt if that names no
// folder either.
std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may answer -1 for no fixed limit, hence the fallback size. pw_dir points into this
  // buffer, so the path is built before the buffer goes away.
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only a null `found` tells that apart.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

// The error_code overload does not throw on a failed lookup: a path that cannot be examined counts
// as absent.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences survive and no locale is involved.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The suffixes must be lower case, like the name they are compared with.
bool has_suffix(const std::string& lower_name, std::initializer_list<const char*> suffixes) {
  for (const char* s : suffixes) {
    std::string_view sv(s);
    if (lower_name.size() >= sv.size() && lower_name.compare(lower_name.size() - sv.size(), sv.size(), sv) == 0)
      return true;
  }
  return false;
}

fs::path shipped_font_path() { return _resource_dir() / "fonts" / SHIPPED_FONT_FILE; }

// ---- fc-list ---------------------------------------------------------------

std::optional<std::string> font_from_fc_list() {
  auto out = run_command({"fc-list", ":lang=ja", "file"}, std::chrono::seconds(10));
  if (!out) return std::nullopt;
  std::string_view text(*out);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still handled: the remaining text then becomes empty and
    // ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // not of the form "path:"
    std::string_view head = line.substr(0, colon);
    if (!raster::is_valid_utf8(head)) continue;
    std::string path = trim_unicode(head);
    // The first listed file that has a known extension and exists wins, so the command's own order
    // decides.
    if (has_suffix(ascii_lower(path), {".otf", ".ttf", ".ttc"}) && path_exists(path)) return path;
  }
  return std::nullopt;
}

// ---- reading faces -----------------------------------------------------------

struct FdGuard {
  // Negative after a failed open, and then not closed.
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

// Must be destroyed before the library and the memory its face was opened from.
struct FaceGuard {
  FT_Face face = nullptr;
  ~FaceGuard() {
    if (face) FT_Done_Face(face);
  }
};

// Mac OS Roman, bytes 0x80..0xFF.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Strict decoding: an odd length or an unpaired surrogate rejects the whole string, so sfnt_name
// can go on to another record instead of returning damaged text.
std::optional<std::string> decode_utf16be(const FT_Byte* s, FT_UInt len) {
  if (len % 2 != 0) return std::nullopt;
  std::u32string out;
  for (FT_UInt i = 0; i < len; i += 2) {
    char32_t u = static_cast<char32_t>(s[i] << 8 | s[i + 1]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The low surrogate needs bytes i + 2 and i + 3, both inside the string.
      if (i + 3 >= len) return std::nullopt;
      char32_t lo = static_cast<char32_t>(s[i + 2] << 8 | s[i + 3]);
      if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
      // For example D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7.
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      // Skips the low surrogate in addition to the loop's own step.
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
    out.push_back(u);
  }
  return raster::utf8_encode(out);
}

// The text of a naming-table record, or nullopt for encodings not read here.
std::optional<std::string> decode_name(const FT_SfntName& n) {
  switch (n.platform_id) {
    case TT_PLATFORM_APPLE_UNICODE:
      return decode_utf16be(n.string, n.string_len);
    case TT_PLATFORM_MICROSOFT:
      // These three Microsoft encodings store names as UTF-16BE; the others use legacy code pages
      // and are passed over.
      if (n.encoding_id == TT_MS_ID_SYMBOL_CS || n.encoding_id == TT_MS_ID_UNICODE_CS ||
          n.encoding_id == TT_MS_ID_UCS_4)
        return decode_utf16be(n.string, n.string_len);
      return std::nullopt;
    case TT_PLATFORM_MACINTOSH: {
      if (n.encoding_id != TT_MAC_ID_ROMAN) return std::nullopt;
      std::u32string out;
      for (FT_UInt i = 0; i < n.string_len; ++i)
        out.push_back(n.string[i] < 0x80 ? n.string[i] : kMacRoman[n.string[i] - 0x80]);
      return raster::utf8_encode(out);
    }
    case TT_PLATFORM_ISO: {
      if (n.encoding_id == TT_ISO_ID_10646) return decode_utf16be(n.string, n.string_len);
      if (n.encoding_id != TT_ISO_ID_7BIT_ASCII && n.encoding_id != TT_ISO_ID_8859_1) return std::nullopt;
      std::u32string out;
      for (FT_UInt i = 0; i < n.string_len; ++i) {
        // A byte above 0x7F contradicts the declared ASCII, so the record is refused.
        if (n.encoding_id == TT_ISO_ID_7BIT_ASCII && n.string[i] >= 0x80) return std::nullopt;
        // Latin-1 byte values equal their code points, so no table is needed.
        out.push_back(n.string[i]);
      }
      return raster::utf8_encode(out);
    }
    default:
      return std::nullopt;
  }
}

// Record `name_id`: the first English record that decodes, else the last
// record that decodes.
std::optional<std::string> sfnt_name(FT_Face face, FT_UShort name_id) {
  std::optional<std::string> last;
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    // n is filled in only on success, so the error test has to come before name_id is read.
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != name_id) continue;
    auto text = decode_name(n);
    if (!text) continue;
    // Language 0 is English on the Macintosh platform and 0x409 is US English on Microsoft's.
    // Records of other platforms can only serve as the fallback.
    bool english = (n.platform_id == TT_PLATFORM_MACINTOSH && n.language_id == 0) ||
                   (n.platform_id == TT_PLATFORM_MICROSOFT && n.language_id == 0x409);
    if (english) return text;
    last = std::move(text);
  }
  return last;
}

// The preferred Unicode character map of the face, or null.
FT_CharMap unicode_cmap(FT_Face face) {
  // (platform, encoding) pairs, best first. (3, 10) covers all of Unicode and so precedes (3, 1),
  // which stops at U+FFFF.
  static constexpr std::pair<FT_UShort, FT_UShort> kOrder[] = {{3, 10}, {0, 6}, {0, 4}, {3, 1},
                                                               {0, 3},  {0, 2}, {0, 1}, {0, 0}};
  // The preference is the outer loop, so a better map wins wherever the font lists it.
  for (auto [platform, encoding] : kOrder)
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap cm = face->charmaps[i];
      if (cm->platform_id == platform && cm->encoding_id == encoding) return cm;
    }
  return nullptr;
}

// The display name of a Japanese face, or nullopt when the face is not
// Japanese, cannot be read, or is hidden.
std::optional<std::string> japanese_face_name(FT_Face face, const fs::path& file) {
  if (!FT_IS_SFNT(face)) return std::nullopt;
  FT_CharMap cm = unicode_cmap(face);
  // FT_Get_Char_Index looks in the active map, so the choice must be made before the probes below.
  if (!cm || FT_Set_Charmap(face, cm) != 0) return std::nullopt;
  // One hiragana and one kanji must both be present; glyph index 0 means the font lacks the
  // character. A font with kana alone or kanji alone is left out.
  if (FT_Get_Char_Index(face, 0x3042) == 0 || FT_Get_Char_Index(face, 0x6F22) == 0) return std::nullopt;
  std::optional<std::string> name = sfnt_name(face, TT_NAME_ID_FULL_NAME);
  if (!name || name->empty()) name = sfnt_name(face, TT_NAME_ID_FONT_FAMILY);
  if (!name || name->empty()) name = file.stem().string();
  // A file stem is raw bytes and need not be UTF-8; such a name becomes empty and the face is
  // dropped on the next line.
  std::string trimmed = raster::is_valid_utf8(*name) ? trim_unicode(*name) : std::string();
  // A leading dot marks a face as hidden.
  if (trimmed.empty() || trimmed[0] == '.') return std::nullopt;
  return trimmed;
}

// The Japanese faces of one file as (index, display name), in index order.
std::vector<std::pair<int, std::string>> read_file_faces(FT_Library lib, const fs::path& file, bool collection) {
  std::vector<std::pair<int, std::string>> faces;
  // O_CLOEXEC keeps the descriptor out of child processes, such as one started for fc-list on
  // another thread.
  FdGuard fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return faces;
  struct stat st{};
  // Folders and devices can carry a font's extension too; only regular files have a size to map.
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return faces;

  // Mapped, so FreeType touches only the pages of the tables it reads.
  size_t size = static_cast<size_t>(st.st_size);
  // mmap refuses a length of zero.
  if (size == 0) return faces;
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.fd, 0);
  if (base == MAP_FAILED) return faces;
  // Declared before any face is opened, so that it is destroyed after them: FreeType reads from
  // the mapping for as long as a face lives.
  struct Unmap {
    void* base;
    size_t size;
    ~Unmap() { ::munmap(base, size); }
  } unmap{base, size};

  // FT_OPEN_MEMORY borrows the bytes without copying them. On failure the guard's face stays null
  // and there is nothing to release.
  auto open_face = [&](FT_Long index, FaceGuard& guard) {
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = static_cast<const FT_Byte*>(base);
    args.memory_size = static_cast<FT_Long>(size);
    return FT_Open_Face(lib, &args, index, &guard.face) == 0;
  };

  FT_Long count = 1;
  if (collection) {
    FaceGuard probe;
    // Index -1 asks FreeType only for the number of faces; the probe is not usable as a font.
    if (!open_face(-1, probe)) return faces;
    count = probe.face->num_faces;
  }
  for (FT_Long i = 0; i < count; ++i) {
    FaceGuard guard;
    // One unreadable face does not hide the rest of its collection, and the others keep their true
    // indexes.
    if (!open_face(i, guard)) continue;
    if (auto name = japanese_face_name(guard.face, file)) faces.emplace_back(static_cast<int>(i), std::move(*name));
  }
  return faces;
}

// ---- walking the font folders -----------------------------------------------------

#if defined(__linux__)
constexpr bool kLinuxFontTrees = true;
#else
// Elsewhere these folders are listed flat and the one under .local/share is not added.
constexpr bool kLinuxFontTrees = false;
#endif

// The names directly inside `dir` in code-point order (the byte order of
// UTF-8); none when it cannot be listed.
std::vector<std::string> sorted_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  // A failed increment ends the loop, and the names gathered so far are kept.
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  // The system lists a folder in no fixed order. Sorting makes it repeatable which of two files
  // with the same face name is met first.
  std::sort(names.begin(), names.end());
  return names;
}

// Walks font folders for one listing. A plain folder gives the names directly
// inside it. A tree is walked depth first in name order, and remembers every
// physical folder (device and inode, through links) it enters for the rest of
// the listing, so that a folder reached again (through a link loop, two links,
// or a tree inside another) is not entered again. The walk keeps its own stack:
// a deep tree does not deepen the call stack.
class FolderWalk {
 public:
  template <class OnEntry>  // on_entry(path, name) for every entry not entered as a folder
  void run(const fs::path& top, bool tree, OnEntry&& on_entry) {
    if (!tree) {
      // Subfolders are reported here as well, so on_entry must cope with names that are not files.
      for (const std::string& name : sorted_names(top)) on_entry(top / name, name);
      return;
    }
    struct Frame {
      fs::path dir;
      std::vector<std::string> names;
      size_t next = 0;
    };
    std::vector<Frame> stack;
    // False when an earlier run of the same walk already went through this folder, which is then
    // skipped whole.
    if (enter(top)) stack.push_back({top, sorted_names(top)});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.names.size()) {
        stack.pop_back();
        continue;
      }
      // `next` moves on before a subfolder is pushed, so the walk resumes at the following name
      // once that subfolder is done. `name` refers into the frame and, like `f`, must not be used
      // after the push.
      const std::string& name = f.names[f.next++];
      fs::path p = f.dir / name;
      std::error_code ec;
      // is_directory follows links, so linked folders are walked too; enter is what stops loops.
      if (fs::is_directory(p, ec)) {
        if (enter(p)) {
          std::vector<std::string> names = sorted_names(p);
          stack.push_back({std::move(p), std::move(names)});  // invalidates `f`
        }
        continue;
      }
      on_entry(p, name);
    }
  }

 private:
  // True the first time the physical folder `dir` is met.
  bool enter(const fs::path& dir) {
    struct stat st{};
    // stat also follows links, so a link and its target yield the same pair. A folder that cannot
    // be examined is not entered.
    if (::stat(dir.c_str(), &st) != 0) return false;
    return entered_.emplace(st.st_dev, st.st_ino).second;
  }
  // Kept across calls of run, which is why one listing uses a single FolderWalk.
  std::set<std::pair<dev_t, ino_t>> entered_;
};

// `lib` stays null when FreeType cannot start, and callers must test it.
struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FtLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
};

}  // namespace

// The order of FONT_CANDIDATES is the order of preference and is kept. Existence is not checked
// here, and entries under the home folder are dropped when none is known.
std::vector<std::string> font_candidate_paths() {
  std::vector<std::string> out;
  std::optional<fs::path> home = home_dir();
  for (const FontCandidate& c : FONT_CANDIDATES) {
    switch (c.base) {
      case FontBase::resource:
        out.push_back((_resource_dir() / c.path).string());
        break;
      case FontBase::home:
        if (home) out.push_back((*home / c.path).string());
        break;
      case FontBase::absolute:
        out.push_back(c.path);
        break;
    }
  }
  return out;
}

// Looks beside the program first, then in the share folder next to its own, so a program in
// /usr/bin finds /usr/share. If neither exists, a folder fixed at build time or the program's own
// is returned unchecked.
fs::path resource_dir_of_program(const fs::path& program) {
  const fs::path folder = program.parent_path();
  std::error_code ec;
  // A program shipped with its fonts folder beside it.
  if (fs::is_directory(folder / "fonts", ec)) return folder;
  const fs::path installed = folder / ".." / "share" / "velmora";
  // Removes the ".." by text alone, without resolving links.
  if (fs::is_directory(installed, ec)) return installed.lexically_normal();
#ifdef VELMORA_SOURCE_RESOURCE_DIR
  return fs::path(VELMORA_SOURCE_RESOURCE_DIR);
#else
  return folder;
#endif
}

fs::path _resource_dir() {
  // A set variable wins outright, even if its folder does not exist.
  if (const char* env = std::getenv("VELMORA_RESOURCE_DIR"); env && *env) return fs::path(env);
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc/self/exe the current folder is used. The last component is a
  // placeholder, since only the parent path of the argument is looked at.
  return resource_dir_of_program(ec ? fs::current_path(ec) / "program" : program);
}

std::vector<FontFolder> font_folders() {
  std::optional<fs::path> home = home_dir();
  // The order matters: when two files offer the same face name, list_japanese_fonts keeps the one
  // from the earlier folder.
  std::vector<FontFolder> wanted = {{_resource_dir() / "fonts"},
                                    {"/System/Library/Fonts"},
                                    {"/System/Library/Fonts/Supplemental"},
                                    {"/Library/Fonts"}};
  if (home) wanted.push_back({*home / "Library/Fonts"});
  wanted.push_back({"C:\\Windows\\Fonts"});
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
    wanted.push_back({fs::path(local) / "Microsoft" / "Windows" / "Fonts"});
  wanted.push_back({"/usr/share/fonts", kLinuxFontTrees});
  if (home) wanted.push_back({*home / ".fonts", kLinuxFontTrees});
  if (home && kLinuxFontTrees) wanted.push_back({*home / ".local/share/fonts", true});

  std::vector<FontFolder> out;
  std::map<fs::path, size_t> at;  // real path -> position in `out`
  for (const FontFolder& dir : wanted) {
    std::error_code ec;
    // Folders of other platforms drop out here, so the list above needs no platform checks.
    if (!fs::is_directory(dir.path, ec)) continue;
    fs::path real = fs::canonical(dir.path, ec);
    if (ec) continue;
    auto [it, fresh] = at.emplace(real, out.size());
    if (fresh) out.push_back(dir);
    else out[it->second].subfolders = out[it->second].subfolders || dir.subfolders;
  }
  return out;
}

std::vector<fs::path> _font_dirs() {
  std::vector<fs::path> out;
  // The returned vector lives until the loop ends, so its paths can be moved out.
  for (FontFolder& f : font_folders()) out.push_back(std::move(f.path));
  return out;
}

std::string find_font(const std::string& explicit_path) {
  // An explicit path has no fallback: a wrong one throws instead of quietly selecting another
  // font.
  if (!explicit_path.empty()) {
    if (path_exists(explicit_path)) return explicit_path;
    throw FontNotFound("指定フォントが見つかりません: " + explicit_path);
  }
  for (const std::string& candidate : font_candidate_paths())
    if (path_exists(candidate)) return candidate;
  // Starting a command is the slowest step, so it comes only after the fixed candidates have
  // failed.
  if (auto listed = font_from_fc_list()) return *listed;
  throw FontNotFound(
      "日本語フォントが見つかりませんでした。\n"
      "  scripts/fonts/GenEiAntiqueNv6-M.ttf が存在するか確認するか、--font でパスを指定してください。");
}

std::vector<FontEntry> list_japanese_fonts(bool shipped_first) {
  std::vector<FontEntry> entries;
  // One library per call: FreeType libraries must not be shared across threads.
  FtLibrary ft;
  // Without FreeType no face can be read, so the existing candidates are listed under their file
  // names with index 0, in order of preference and without the sorting below.
  if (!ft.lib) {
    for (const std::string& candidate : font_candidate_paths())
      if (path_exists(candidate)) entries.push_back({fs::path(candidate).filename().string(), candidate, 0});
    return entries;
  }

  std::set<fs::path> files_seen;
  std::set<std::string> names_seen;
  auto read_file = [&](const fs::path& file, const std::string& lower_name) {
    std::error_code ec;
    fs::path real = fs::canonical(file, ec);
    if (ec) real = file;  // a dangling link: fails to open below
    // Checked by real path before opening, so a file reached through several links is parsed once.
    if (!files_seen.insert(real).second) return;
    // The extension alone decides whether the file is asked for its face count; otherwise only
    // face 0 is read.
    bool collection = has_suffix(lower_name, {".ttc", ".otc"});
    for (auto& [index, face_name] : read_file_faces(ft.lib, file, collection))
      if (names_seen.insert(face_name).second) entries.push_back({std::move(face_name), file.string(), index});
  };
  FolderWalk walk;
  for (const FontFolder& dir : font_folders())
    walk.run(dir.path, dir.subfolders, [&](const fs::path& file, const std::string& name) {
      std::string lower = ascii_lower(name);
      if (has_suffix(lower, {".ttf", ".otf", ".ttc", ".otc"})) read_file(file, lower);
    });

  std::vector<std::pair<std::string, FontEntry>> keyed;
  keyed.reserve(entries.size());
  // The key is computed before emplace_back moves the entry, so e.name is still intact. Storing it
  // saves lowering names again at each comparison.
  for (FontEntry& e : entries) keyed.emplace_back(lower_unicode(e.name), std::move(e));
  // Names that differ only in case have equal keys and stay in the order they were found.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.clear();
  for (auto& k : keyed) entries.push_back(std::move(k.second));

  if (shipped_first) {
    std::error_code ec;
    fs::path shipped = fs::absolute(shipped_font_path(), ec).lexically_normal();
    // The stable form leaves the rest in name order, and several faces of the shipped file in
    // theirs. Paths are compared as text, so a link to that file under another name does not
    // match.
    std::stable_partition(entries.begin(), entries.end(), [&](const FontEntry& e) {
      std::error_code eec;
      return fs::absolute(e.path, eec).lexically_normal() == shipped;
    });
  }
  return entries;
}

}  // namespace typeset
