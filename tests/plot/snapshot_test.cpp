// The snapshot: the screen as plain text, its file's name, a new file never overwriting one, and the key w
// that writes it on a task and names it in the footer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "plot/model.h"
#include "plot/screen/snapshot.h"
#include "plot/screen/view_parts.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;

// Binary mode gives the bytes as they were written, with no change of line ends. A file that
// cannot be opened reads as empty text.
std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own for a test, removed after it.
class Folder {
 public:
  // The test's name in the path keeps the tests of one run apart, and whatever an earlier run left
  // under the same path is removed before the folder is made.
  Folder() : path_(std::filesystem::temp_directory_path() / ("kaldorex-plot-snapshot-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  // A copy would remove the same folder a second time, possibly while the other one is still in
  // use.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(Snapshot, PlainTextKeepsTheCharactersAndDropsEveryEscapeAndControl) {
  struct Case {
    std::string_view name;
    std::string_view screen;
    std::string_view plain;
  };
  // A line break is the one control that stays; a tab goes too. A control string may end with BEL
  // or with ESC and a backslash, and its content goes with it. ESC 7 takes just its two bytes, so
  // the b after it stays, while an unfinished "\x1b[3" is dropped to the end of the text.
  const Case cases[] = {
      {"colours and resets", "\x1b[1mcpu\x1b[0m \x1b[38;5;33m1: 5\x1b[0m\n", "cpu 1: 5\n"},
      {"box drawing and µ stay", " 5.00 ┤╭╮ 2µ\n", " 5.00 ┤╭╮ 2µ\n"},
      {"the bell and other controls go", "\a [12:00:00.000] 1 above 5: 6\r\t\x7f", " [12:00:00.000] 1 above 5: 6"},
      {"a control string up to its end", "a\x1b]0;title\a b\x1b]8;;x\x1b\\c", "a bc"},
      {"a two-byte escape and one cut short", "a\x1b" "7b\x1b[3", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlainText(c.screen), c.plain);
  }
}

TEST(Snapshot, NamedByTheLocalTime) {
  // 14:05:09 UTC, an hour east of it; and just before a new year's local midnight.
  EXPECT_EQ(SnapshotName(WallAt(0s)), "kaldorex-plot-20261216-150509.txt");
  // One second before 2027 in UTC is 23:59:59 on 31 December; two hours to the west it is 21:59:59
  // on the same day.
  EXPECT_EQ(SnapshotName({std::chrono::sys_days{std::chrono::January / 1 / 2027} - 1s, std::chrono::hours(-2)}),
            "kaldorex-plot-20261231-215959.txt");
}

TEST(Snapshot, ANewFileEachTimeNeverOverwritingOne) {
  const Folder folder;
  const std::string path = (folder.Path() / "kaldorex-plot-20261216-150509.txt").string();
  const std::string second = (folder.Path() / "kaldorex-plot-20261216-150509-2.txt").string();
  // An empty error means the file was written.
  EXPECT_EQ(WriteSnapshot(path, "first\n"), (SnapshotMsg{path, ""}));
  // The same path asked for again gets "-2" before its extension, and the message carries the name
  // really used.
  EXPECT_EQ(WriteSnapshot(path, "second\n"), (SnapshotMsg{second, ""}));
  EXPECT_EQ(Read(path), "first\n");
  EXPECT_EQ(Read(second), "second\n");

  // The folder "missing" is never made, so opening fails with ENOENT. No other name is tried, and
  // the message keeps the path that was asked for.
  const std::string nowhere = (folder.Path() / "missing" / "kaldorex-plot-20261216-150509.txt").string();
  const SnapshotMsg failed = WriteSnapshot(nowhere, "text");
  EXPECT_EQ(failed.file, nowhere);
  EXPECT_EQ(failed.error, std::generic_category().message(ENOENT));
}

TEST(Snapshot, TheKeyWritesTheScreenOnATaskAndTheFooterNamesTheFile) {
  Settings settings;
  // Of the two points only the 3 is above 2, so there is one alert, at 20 ms.
  settings.alerts = {{"1", true, 2}};
  settings.bell = true;
  model m = After(LiveModel(settings, 60, 12), {BatchAt(1s, {PointAt(10ms, {1}), PointAt(20ms, {3})}, 1, 2, 0, 2)});
  // Taken before the key is pressed, since this is the screen the file must hold.
  const std::string screen = View(m);
  // These two make sure the screen has an escape and a bell to drop; otherwise the check on the
  // written text would prove nothing.
  ASSERT_NE(screen.find('\x1b'), std::string::npos);
  ASSERT_NE(screen.find('\a'), std::string::npos);

  const Folder folder;
  const auto here = std::filesystem::current_path();
  // The snapshot's name has no folder, so it lands in the working directory, which belongs to the
  // whole process.
  std::filesystem::current_path(folder.Path());
  auto [after, command] = Update(m, ui::KeyMsg{"w"});
  ASSERT_TRUE(command.has_value());
  const auto* task = std::get_if<Command::Task>(&command->Which());
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));  // Update only made the command: nothing written yet
  // The test does the program's part here and runs the task itself, with a token that is never
  // asked to stop.
  const std::optional<Msg> result = task->work(std::stop_token{});
  // Goes back before the checks that follow, so that the folder is not the working directory when
  // it is removed.
  std::filesystem::current_path(here);

  ASSERT_TRUE(result.has_value());
  // The name takes the batch's wall clock, one second after 15:05:09.
  EXPECT_EQ(std::get<SnapshotMsg>(*result), (SnapshotMsg{"kaldorex-plot-20261216-150510.txt", ""}));
  EXPECT_EQ(Read(folder.Path() / "kaldorex-plot-20261216-150510.txt"), PlainText(screen));
  const std::string written = Read(folder.Path() / "kaldorex-plot-20261216-150510.txt");
  EXPECT_EQ(written.find_first_of("\x1b\a"), std::string::npos);
  // The alert bears its point's own time: the point came 980 ms before the batch was stamped
  // 15:05:10, which gives 15:05:09.020.
  EXPECT_NE(written.find(" [15:05:09.020] 1 above 2: 3\n"), std::string::npos);

  // The task's message goes back through Update, and only then can the footer name the file.
  after = Update(std::move(after), *result).first;
  EXPECT_TRUE(Footer(after, 0).front().find("wrote kaldorex-plot-20261216-150510.txt | 2 read") != std::string::npos)
      << Footer(after, 0).front();
  // A failure made by hand: its text must take the place of the earlier success in the footer.
  after = Update(std::move(after), Msg(SnapshotMsg{"kaldorex-plot-20261216-150510.txt", "Permission denied"})).first;
  EXPECT_TRUE(Footer(after, 0).front().find("cannot write kaldorex-plot-20261216-150510.txt: Permission denied | ") !=
              std::string::npos)
      << Footer(after, 0).front();
}

}  // namespace
}  // namespace plot
