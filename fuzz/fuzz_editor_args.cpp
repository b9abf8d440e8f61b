// The editor's command line: the fuzz input is its arguments, one per
// NUL-separated piece. Any arguments give options to open or render with, or
// a status and a message to end with.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "velmora/model/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz_support::CommandLine line("velmora", data, size);
  velmora::CommandLineResult r = velmora::parse_command_line(line.argc(), line.argv.data());
  if (r.exit_code != -1 && r.exit_code != 0 && r.exit_code != 2) std::abort();
  if (r.exit_code != -1 && r.message.empty()) std::abort();
  if (r.exit_code == -1 && r.options.render) {
    const auto& o = *r.options.render;
    if (o.jobs < 1 || o.jobs > 256 || o.out.empty()) std::abort();
    if (o.page && *o.page < 0) std::abort();
  }
  return 0;
}
