// The Tk host, its ports on Tk (view photo, dialogs, timers) on a real interpreter.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_support.h"
#include "support/test_support.h"
#include "velmora/model/ui_names.h"
#include "velmora/tk/tk_dialogs.h"
#include "velmora/tk/tk_scheduler.h"
#include "velmora/tk/tk_view.h"

using velmora::tk::TclError;
using velmora::tk::TkDialogs;
using velmora::tk::TkScheduler;
using velmora::tk::TkView;

namespace {

// The tests drive a live interpreter and read the outcome back through Tcl: widget options,
// variables, image sizes and canvas items. Values cross the border between C++ and Tcl in both
// directions, and so do exceptions, which have to come out of the call or loop that was running.
// Timers and background errors need the event loop, so those tests pump it until a condition holds
// or the time is up.
class TkHostTest : public gui_testing::TkTest {};

TEST_F(TkHostTest, TextsPassThroughTkByteForByte) {
  const std::string texts[] = {
      "🖊 Orinaka — 誤字を直す／フキダシを置く",  // outside the BMP next to Japanese
      "📂 💾 🗄 ✅ ↩️ ↪️ ⚠️",
      "brace { quote \" [bracket] $dollar back\\slash",
      "改行\nあり　全角スペース",
  };
  // A label option, the content of a text box and a variable are three separate ways through Tcl,
  // and each text must survive all of them.
  host->call({"label", ".l"});
  host->call({"text", ".t"});
  for (const std::string& s : texts) {
    host->call({".l", "configure", "-text", s});
    EXPECT_EQ(host->call({".l", "cget", "-text"}), s);
    host->call({".t", "delete", "1.0", "end"});
    host->call({".t", "insert", "1.0", s});
    // A text box keeps a newline of its own at the end, and "end-1c" leaves it out of the
    // comparison.
    EXPECT_EQ(host->call({".t", "get", "1.0", "end-1c"}), s);
    host->set_var("v", s);
    EXPECT_EQ(host->get_var("v"), s);
  }
  host->call({"pack", ".l", ".t"});
  host->update();  // drawing glyphs the fonts lack must not end the process
}

TEST_F(TkHostTest, ExitCannotEndTheProcess) {
  EXPECT_THROW(host->eval("exit 3"), TclError);
  EXPECT_TRUE(host->main_window_alive());
}

TEST_F(TkHostTest, ExceptionOfACommandComesBackFromEvalUnchanged) {
  // The arguments start after the command name, so a.at(0) is "7" for "boom 7". Catching
  // std::logic_error below shows that the type survives as well as the message.
  host->command("boom", [](const velmora::tk::TkHost::Args& a) { throw std::logic_error("boom " + a.at(0)); });
  try {
    host->eval("boom 7");
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "boom 7");
  }
  // Through a binding run by `event generate` as well.
  host->call({"frame", ".f", "-width", "20", "-height", "20"});
  host->call({"pack", ".f"});
  host->update();
  // Tk replaces %x with the event's x position, so the command runs with 3 as its argument.
  host->call({"bind", ".f", "<ButtonPress-1>", "boom %x"});
  EXPECT_THROW(host->call({"event", "generate", ".f", "<ButtonPress-1>", "-x", "3", "-y", "4"}), std::logic_error);
  host->set_var("test_bgerrors", "");  // the binding's error also went to bgerror
  // The interpreter is still usable afterwards.
  EXPECT_EQ(host->eval("expr {6 * 7}"), "42");
}

TEST_F(TkHostTest, BackgroundErrorsGoToTheHandlerNotToADialog) {
  host->eval("rename ::velmora_bgerror ::test_bgerror_saved");
  host->eval("proc ::velmora_bgerror {msg opts} {set ::seen $msg}");
  // The script runs later from the event loop, where no eval is waiting for its error, so Tcl
  // reports it as a background error.
  host->eval("after 0 {error oops}");
  ASSERT_TRUE(host->pump_until([&] { return host->get_var("seen") == "oops"; }, 2000));
  EXPECT_EQ(host->call({"winfo", "exists", ".bgerrorDialog"}), "0");
}

TEST_F(TkHostTest, VariableWritesFromTclReachCppButOwnWritesDoNot) {
  std::vector<std::string> seen;
  host->on_write(velmora::ui::var_only_flagged, [&](const std::string& v) { seen.push_back(v); });
  host->set_var(velmora::ui::var_only_flagged, "1");
  host->call({"checkbutton", ".c", "-variable", velmora::ui::var_only_flagged});
  host->call({"pack", ".c"});
  host->update();
  // The variable already holds 1, so the click turns it to 0. The Tcl "set" below then writes 1,
  // giving "0", "1"; a report of the C++ write would have put another "1" in front.
  click(".c");
  host->eval(std::string("set ") + velmora::ui::var_only_flagged + " 1");
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"}));
}

TEST_F(TkHostTest, SchedulerRunsJobsOnceInTimeOrderAndCancels) {
  TkScheduler sched(*host);
  std::string order;
  // The latest job is added first, so the order "ab" can only come from the delays, not from the
  // order of the calls.
  sched.after(40, [&] { order += "b"; });
  auto dropped = sched.after(10, [&] { order += "x"; });
  sched.after(5, [&] { order += "a"; });
  sched.cancel(dropped);
  sched.cancel(dropped);  // twice is harmless
  ASSERT_TRUE(host->pump_until([&] { return order.size() >= 2; }, 2000));
  // The condition is never true, so the loop runs on for the whole time and a cancelled or
  // repeated job would still show up in the string.
  host->pump_until([] { return false; }, 60);
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(sched.pending(), 0u);
}

TEST_F(TkHostTest, ExceptionOfATimerJobReachesTheLoop) {
  TkScheduler sched(*host);
  sched.after(0, [] { throw std::runtime_error("late failure"); });
  // The job throws inside the event loop, and the exception leaves through the pump that was
  // running it.
  EXPECT_THROW(host->pump_until([] { return false; }, 500), std::runtime_error);
}

TEST_F(TkHostTest, PhotoTakesTheExactSizeOfEveryPush) {
  TkView view(*host);
  host->call({"canvas", ".c", "-width", "200", "-height", "150"});
  host->call({"pack", ".c"});
  // The view finds widgets by their interface names, so the canvas path is registered before any
  // picture is shown.
  view.name(velmora::ui::canvas, ".c");
  raster::RgbImage big(300, 200);
  for (size_t i = 0; i < big.byte_count(); i += 3) {
    big.data()[i] = 10;
    big.data()[i + 1] = 200;
    big.data()[i + 2] = 30;
  }
  // One pixel differs from the rest in red only, so reading back "255 200 30" at 5 7 proves both
  // the position and the channel order.
  big.at(5, 7)[0] = 255;
  // The picture sits at 4, 6, and the scroll region ends at its far corner: 4 + 300 = 304 and 6 +
  // 200 = 206.
  view.canvas_show_image(big, 4, 6, 304, 206);
  EXPECT_EQ(host->eval("list [image width velmora_page] [image height velmora_page]"), "300 200");
  EXPECT_EQ(host->eval("velmora_page get 5 7"), "255 200 30");
  EXPECT_EQ(host->eval(".c coords [.c find all]"), "4.0 6.0");
  EXPECT_EQ(host->eval(".c cget -scrollregion"), "0 0 304 206");

  raster::RgbImage small(120, 80, 90);
  view.canvas_show_image(small, 0, 0, 200, 150);  // a photo never shrinks by itself
  EXPECT_EQ(host->eval("list [image width velmora_page] [image height velmora_page]"), "120 80");
  // A second push must not leave the first picture's item behind on the canvas.
  EXPECT_EQ(host->eval("llength [.c find all]"), "1");

  view.canvas_clear();
  EXPECT_EQ(host->eval("llength [.c find all]"), "0");
  // Clearing removes the photo itself as well as its canvas item; lsearch gives -1 for a name it
  // does not find.
  EXPECT_EQ(host->eval("lsearch [image names] velmora_page"), "-1");
}

TEST_F(TkHostTest, MessageBoxIsAnsweredThroughTk) {
  TkDialogs dialogs(*host);
  host->update();
  // The answer is set up before the dialog opens, because the call that opens it returns only once
  // the dialog is closed.
  answer_dialog(".__tk__messagebox.no");
  EXPECT_EQ(dialogs.ask_yes_no_cancel("保存しますか？", "このページの修正がまだ保存されていません。\n保存しますか？"),
            velmora::Answer::No);
  answer_dialog(".__tk__color.bot.ok");
  // OK is pressed without touching the colour, so the starting colour must come back exact in all
  // three channels.
  auto c = dialogs.choose_color("文字の色", {20, 140, 255});
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*c, (raster::Rgb{20, 140, 255}));
}

TEST_F(TkHostTest, FolderNamesComeBackFromTkAsTheyAreOnDisk) {
  // Tcl 8.6 hands file names back with characters outside the BMP as surrogate
  // pairs; the folder chooser's answer must still name the folder for C++.
  testing_support::TempDir tmp;
  // Spaces, braces, brackets and a dollar sign mean something to Tcl, so the name tests quoting as
  // well as encoding.
  const std::filesystem::path odd = tmp / "a 📂 {b} [c] $d 旧版";
  std::filesystem::create_directory(odd);
  EXPECT_EQ(host->split_list(host->call({"glob", "-directory", tmp.str(), "-type", "d", "*"})),
            std::vector<std::string>{odd.string()});
  // "list" quotes the folder's path as a single word for the script. The found name stays in a Tcl
  // variable, so the checks below read the string as Tcl itself made it: as a variable, a command
  // argument and an error message.
  host->eval("set ::found [lindex [glob -directory " + host->call({"list", tmp.str()}) + " *] 0]");
  EXPECT_EQ(host->get_var("found"), odd.string());
  std::string got;
  host->command("take", [&got](const velmora::tk::TkHost::Args& a) { got = a.at(0); });
  host->eval("take $::found");
  EXPECT_EQ(got, odd.string());
  try {  // an error naming the folder, as a failing Tk command would
    host->eval("error $::found");
    ADD_FAILURE() << "no error";
  } catch (const TclError& e) {
    EXPECT_EQ(std::string(e.what()), odd.string());
  }

  TkDialogs dialogs(*host);
  host->update();
  answer_dialog(".__tk_choosedir.contents.f2.ok");  // OK on the folder it starts in
  EXPECT_EQ(dialogs.choose_folder("フォルダ", odd.string()), odd.string());
}

TEST(WinfoRgb, ParsesSixteenBitChannels) {
  // Channels go from 16 bits to 8: 65535 becomes 255, and 4112, which is 16 * 257, becomes 16.
  EXPECT_EQ(velmora::tk::parse_winfo_rgb("65535 0 4112"), (raster::Rgb{255, 0, 16}));
  // A missing channel or one that is not a number gives no colour at all, not a partly filled one.
  EXPECT_FALSE(velmora::tk::parse_winfo_rgb("65535 0").has_value());
  EXPECT_FALSE(velmora::tk::parse_winfo_rgb("a b c").has_value());
}

}  // namespace
