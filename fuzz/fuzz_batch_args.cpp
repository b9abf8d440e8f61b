// The batch command's command line: the fuzz input is its arguments, one per
// NUL-separated piece. Any arguments give options to run with, or a status and
// a message to end with.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "typeset_bubbles/batch_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz_support::CommandLine line("typeset_bubbles", data, size);
  typeset::ParsedArgs r = typeset::parse_args(line.argc(), line.argv.data());
  if (r.exit_code != -1 && r.exit_code != 0 && r.exit_code != 2) std::abort();
  if (r.exit_code != -1 && r.message.empty()) std::abort();
  if (r.exit_code == -1 && r.options.jobs && (*r.options.jobs < 1 || *r.options.jobs > typeset::kMaxJobs)) std::abort();
  return 0;
}
