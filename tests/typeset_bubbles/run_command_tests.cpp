#include "typeset_bubbles/run_command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/test_support.h"

using namespace std::chrono_literals;
using typeset::run_command;

TEST(RunCommand, CapturesStandardOutputOnly) {
  auto out = run_command({"sh", "-c", "printf 'a:b\\n'; echo err >&2; printf '日本'"}, 5s);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "a:b\n日本");
  // More than a pipe holds, so the reader must drain while the program runs.
  auto big = run_command({"sh", "-c", "head -c 300000 /dev/zero"}, 5s);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 300000u);
}

TEST(RunCommand, MissingOrFailingProgramsGiveNothing) {
  EXPECT_FALSE(run_command({"velmora-no-such-program"}, 5s));
  EXPECT_FALSE(run_command({"sh", "-c", "echo partial; exit 3"}, 5s));
  EXPECT_FALSE(run_command({"sh", "-c", "kill -TERM $$"}, 5s));
  EXPECT_FALSE(run_command({}, 5s));
}

TEST(RunCommand, TimeLimitKillsTheProgramAndWhatItStarted) {
  testing_support::TempDir tmp;
  auto pid_file = tmp / "pid";
  auto start = std::chrono::steady_clock::now();
  // The child keeps the output open through a grandchild that outlives the limit.
  auto out = run_command({"sh", "-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; echo early; wait"}, 300ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(out);
  EXPECT_LT(took, 5s);
  pid_t grandchild = std::stoi(testing_support::read_text(pid_file));
  // Killed means gone, or a zombie waiting for whoever inherited it.
  auto alive = [&] {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "Z" && state != "X";
  };
  for (int i = 0; i < 100 && alive(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(alive()) << "the background sleep survived";
}
