// Runs an external program without a shell and captures what it prints.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace typeset {

// Runs argv[0] (looked up on PATH when it holds no slash) with the given
// arguments, standard input from /dev/null and standard error discarded, and
// returns everything it wrote to standard output. Returns nullopt when the
// program cannot be started, exits with a non-zero status or a signal, or is
// still running after `limit`; in the last case it is killed (with the process
// group it leads) before this returns. Safe to call from any thread.
std::optional<std::string> run_command(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds limit);

}  // namespace typeset
