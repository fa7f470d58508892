/*
 * Checks the Windows backend's helpers against the running system: error texts, UTF-8 and UTF-16
 * conversion, writing to a handle that is not a console, stack traces, and a run that finds no
 * console. Output is caught by a PipeReader, whose thread drains a pipe while the code under test
 * writes to its other end; Finish closes that end and hands back the text. StdHandleSwap redirects
 * the process-wide standard handles for one scope, so the tests that use it must not overlap with
 * others that rely on those handles.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "tests/windows/recording_sink.h"
#include "ui/runner/runner.h"
#include "ui/platform/windows/error_text.h"
#include "ui/platform/windows/handle.h"
#include "ui/platform/windows/stack_trace.h"
#include "ui/platform/windows/unicode.h"
#include "ui/platform/windows/writes.h"

namespace ui::windows {
namespace {

TEST(SystemText, IsTheSystemsMessageWithoutTheLineBreak) {
  struct Case {
    std::string_view name;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {"invalid handle", ERROR_INVALID_HANDLE},
      {"access denied", ERROR_ACCESS_DENIED},
      {"file not found", ERROR_FILE_NOT_FOUND},
      {"invalid parameter", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = SystemText(c.error);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    // SystemText falls back to "Windows error" and the number when the system has no message, so
    // finding that prefix here would mean the lookup failed.
    EXPECT_EQ(text.find("Windows error"), std::string::npos) << text;
  }
}

TEST(SystemText, NamesTheNumberOfAnErrorTheSystemHasNoTextFor) {
  // The number is printed in decimal: 0x2fffffff is 805306367.
  EXPECT_EQ(SystemText(0x2fffffff), "Windows error 805306367");
}

TEST(TextConversion, RoundTripsAndReplacesWhatIsNotUnicode) {
  struct Case {
    std::string_view name;
    std::string utf8;
    std::wstring wide;
    std::string back;  ///< UTF-8 of `wide`
  };
  const std::vector<Case> cases = {
      {"empty", "", L"", ""},
      {"ASCII with an escape", "\x1b[1mq\x1b[0m", L"\x1b[1mq\x1b[0m", "\x1b[1mq\x1b[0m"},
      {"two-byte character", "\xc3\xa9", L"\u00e9", "\xc3\xa9"},
      {"box drawing", "\xe2\x94\x82\xe2\x95\xad", L"\u2502\u256d", "\xe2\x94\x82\xe2\x95\xad"},
      {"outside the BMP, a surrogate pair", "\xf0\x9f\x98\x80", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
      {"a byte that is not UTF-8", "a\xff" "b", L"a\ufffd" L"b", "a\xef\xbf\xbd" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);
    // Compared with a column of its own because bad input does not come back as it was: the byte
    // 0xff becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(Utf8FromWide(c.wide), c.back);
  }
  EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t{0xd83d})), "\xef\xbf\xbd") << "a lone surrogate";
}

// Reads everything from a pipe on a thread of its own, so that large writes cannot block.
class PipeReader {
 public:
  PipeReader() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (::CreatePipe(&read, &write, nullptr, 0) == 0) throw std::runtime_error("CreatePipe");
    read_ = Handle(read);
    write_ = Handle(write);
    // Started last, once both handles are in place, because the thread reads through read_
    // straight away.
    thread_ = std::thread([this] {
      std::array<char, 4096> buffer{};
      DWORD count = 0;
      // ReadFile fails once the writing end is closed and the pipe is drained, which is what ends
      // the loop.
      while (::ReadFile(read_.Get(), buffer.data(), buffer.size(), &count, nullptr) != 0 && count > 0) {
        text_.append(buffer.data(), count);
      }
    });
  }
  // Covers a test that leaves early: destroying a std::thread that is still joinable would
  // terminate the process.
  ~PipeReader() { Finish(); }

  // The handle stays owned by the pipe and is good only until Finish.
  HANDLE Writer() const { return write_.Get(); }

  /// Closes the writing end and returns everything written to it.
  std::string Finish() {
    // Must come before the join: while a writing end is open the reader stays blocked in ReadFile,
    // and the join would never return.
    write_ = Handle();
    // The check lets Finish run again from the destructor. After the join the reader no longer
    // touches text_, so it can be read without a lock.
    if (thread_.joinable()) thread_.join();
    return text_;
  }

 private:
  Handle read_;
  Handle write_;
  std::string text_;
  std::thread thread_;
};

TEST(WriteAll, WritesTheBytesUnchangedWhenNotAConsole) {
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  std::string large;
  // Stops at the first line that reaches 3,000,000 bytes, which takes the reader at least 733
  // reads of 4096 bytes.
  for (int i = 0; large.size() < 3'000'000; ++i) large += "\x1b[1;" + std::to_string(i % 100) + "H\xe2\x94\x82 line\r\n";
  const std::vector<Case> cases = {
      {"escapes and UTF-8", "\x1b[?1049h\x1b[H\xe2\x94\x82 \xc3\xa9\r\n"},
      {"bytes that are not UTF-8 pass through", "\xff\xfe"},
      {"several megabytes", large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeReader pipe;
    WriteAll(pipe.Writer(), c.bytes);
    EXPECT_EQ(pipe.Finish(), c.bytes);
  }
}

TEST(StackTrace, NamesTheModuleOfEachFrame) {
  const StackTrace trace = CaptureStackTrace();
  ASSERT_FALSE(trace.frames.empty());
  PipeReader pipe;
  WriteStackTrace(trace, pipe.Writer());
  const std::string text = pipe.Finish();
  EXPECT_NE(text.find("windows_system_test.exe+0x"), std::string::npos) << text;
  // The file name alone: the first frame is this test's, and no name keeps a separator of its folder.
  EXPECT_TRUE(text.starts_with("windows_system_test.exe+0x")) << text;
  EXPECT_EQ(text.find_first_of("\\/"), std::string::npos) << text;
  // One line per frame, each ended by a line feed. The cast matches the signed type std::count
  // returns.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<std::ptrdiff_t>(trace.frames.size()));
}

// CONIN$ names the console's input buffer even when standard input is redirected, so opening it
// tells whether the process has a console at all.
bool HasConsole() {
  Handle conin(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr));
  return conin.Valid();
}

// Points a standard handle elsewhere while it lives.
class StdHandleSwap {
 public:
  // Neither handle is owned, so the one swapped in must outlive this object. The old one is read
  // in the initializer list, before the body replaces it.
  StdHandleSwap(DWORD which, HANDLE handle) : which_(which), saved_(::GetStdHandle(which)) {
    ::SetStdHandle(which, handle);
  }
  ~StdHandleSwap() { ::SetStdHandle(which_, saved_); }
  StdHandleSwap(const StdHandleSwap&) = delete;
  StdHandleSwap& operator=(const StdHandleSwap&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

TEST(Start, WithoutAConsoleTheRunEndsAtOnceWithTheOpeningError) {
  if (HasConsole()) GTEST_SKIP() << "needs a process without a console";
  Handle nul(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr));
  ASSERT_TRUE(nul.Valid());
  const StdHandleSwap input(STD_INPUT_HANDLE, nul.Get());
  ::SetLastError(0);
  // Makes the same failing open by hand, so the expected text carries this system's own error code
  // and wording.
  Handle probe(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr));
  const std::string expected = "error opening file: open CONIN$: " + SystemText(::GetLastError());

  recording::RecordingSink sink;
  try {
    OpenTerminal(sink);
    ADD_FAILURE() << "the terminal opened";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }

  using Msg = std::variant<KeyMsg, WindowSizeMsg>;
  // No command is ever returned, so nothing in the application ends the run; only the failed
  // opening can. A painted frame would leave "screen" in the pipe.
  const Application<int, Msg> app{
      .init = [] { return std::optional<Cmd<Msg>>(); },
      .update = [](int model, Msg) { return std::pair(model, std::optional<Cmd<Msg>>()); },
      .view = [](const int&) { return std::string("screen"); },
  };
  PipeReader output;
  std::optional<RunResult<int>> result;
  {
    // The inner scope puts standard output back before the checks below print anything and before
    // the pipe is closed.
    const StdHandleSwap redirected(STD_OUTPUT_HANDLE, output.Writer());
    result = ui::Run(7, app);
  }
  ASSERT_TRUE(result->error.has_value());
  EXPECT_EQ(std::string(result->error->what()), expected);
  // The starting model comes back untouched even though the run failed.
  EXPECT_EQ(result->model, 7);
  EXPECT_EQ(output.Finish(), "") << "nothing is written before the terminal is taken over";
}

}  // namespace
}  // namespace ui::windows
