// What the fuzz targets share: a scratch folder of their own for readers that
// take a path, and splitting an input into NUL-separated pieces.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

// A folder under the system's temporary folder, made once per process and
// removed at exit.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() /
                              ("velmora-fuzz-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(d);
    static const std::filesystem::path keep = d;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(keep, ec);
    });
    return d;
  }();
  return dir;
}

// Writes `bytes` to `name` in the scratch folder (replacing it); its path.
inline std::string write_scratch(const std::string& name, const uint8_t* data, size_t size) {
  std::filesystem::path p = scratch_dir() / name;
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  f.close();
  if (!f) {
    std::perror(p.c_str());
    std::abort();  // a fuzz run that cannot write its input is not a finding of the reader
  }
  return p.string();
}

// The pieces of the input between NUL bytes (a trailing NUL makes no empty last piece).
inline std::vector<std::string> split_nul(const uint8_t* data, size_t size) {
  std::vector<std::string> out;
  std::string_view s(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < s.size()) {
    size_t nul = s.find('\0', start);
    if (nul == std::string_view::npos) nul = s.size();
    out.emplace_back(s.substr(start, nul - start));
    start = nul + 1;
  }
  return out;
}

// A command line from the input: `program`, then the input's NUL-separated
// pieces. `argv` points into `args`, so the two live together.
struct CommandLine {
  std::vector<std::string> args;
  std::vector<const char*> argv;
  CommandLine(const char* program, const uint8_t* data, size_t size) : args(split_nul(data, size)) {
    argv.push_back(program);
    for (const auto& a : args) argv.push_back(a.c_str());
  }
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;
  int argc() const { return static_cast<int>(argv.size()); }
};

}  // namespace fuzz_support
