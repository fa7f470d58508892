// The series' names in the model: from --label, from the input's header line where --label gave none; and
// a column name the input lacks, which ends the run.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "plot/model.h"
#include "tests/plot/plot_models.h"

namespace plot {
namespace {

using namespace plot_models;

// The point holds three values whatever the number of names, so the cases differ only in the
// labels and in the header's names.
InputMsg Named(std::vector<std::string> names) {
  InputMsg msg = BatchAt(100ms, {PointAt(100ms, {1, 2, 3})}, 3, 3, 0, 2);
  msg.names = std::move(names);
  return msg;
}

// Names merge place by place: a label that is not empty wins, else the header's name at that place
// holds, and the result is as long as the longer list. Labels "a", "", "c" over the header "x"
// leave the second place empty, since neither side names it.
TEST(Names, LabelsFirstThenTheHeaderLinesNames) {
  struct Case {
    std::string_view name;
    std::vector<std::string> labels;
    std::vector<std::string> header;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"labels alone", {"rx", "tx"}, {}, {"rx", "tx"}},
      {"the header alone, raw", {}, {"time", "\x1b[31mrx"}, {"time", "\x1b[31mrx"}},
      {"a label wins over the header", {"when"}, {"time", "rx", "tx"}, {"when", "rx", "tx"}},
      {"an empty label leaves the header's name", {"", "in"}, {"time", "rx"}, {"time", "in"}},
      {"more labels than header names", {"a", "", "c"}, {"x"}, {"a", "", "c"}},
      {"neither", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.labels = c.labels;
    const model m = After(LiveModel(settings), {Named(c.header)});
    EXPECT_EQ(m.names, c.names);
  }
}

// The mistake comes in the message that also ends the input; Update keeps its text in the model
// and returns the quit command.
TEST(Names, AColumnTheInputCannotGiveEndsTheRunWithItsMistake) {
  InputMsg msg = BatchAt(100ms, {}, 1, 0, 0, 1);
  msg.ended = true;
  msg.mistake = "--columns: the header line has no field 'rx'";
  auto [m, cmd] = Update(LiveModel({}), msg);
  ASSERT_TRUE(cmd.has_value());
  EXPECT_TRUE(cmd->IsQuit());
  EXPECT_EQ(m.mistake, msg.mistake);
  // The counterpart: an ordinary batch gives no command and leaves the mistake empty.
  auto [read_on, nothing] = Update(LiveModel({}), BatchAt(100ms, {PointAt(100ms, {1})}, 1, 1, 0, 1));
  EXPECT_FALSE(nothing.has_value());
  EXPECT_EQ(read_on.mistake, "");
}

}  // namespace
}  // namespace plot
