/*
 * Captures the calling thread's stack as bare addresses and turns them into text only when
 * written, which allocates and so belongs outside signal handlers.
 */
#include "ui/platform/posix/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ui/platform/backend.h"

namespace ui {
namespace {

constexpr int kMaxFrames = 64;

}  // namespace

namespace posix {

void WriteStackTrace(const StackTrace& trace, int fd, Clock::time_point deadline) {
  if (trace.frames.empty()) return;
  const int count = static_cast<int>(trace.frames.size());
  // The strings live in the one block that backtrace_symbols allocates, so freeing the array frees
  // them too.
  const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(trace.frames.data(), count), &std::free);
  if (!symbols) return;
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += symbols.get()[i];
    lines += '\n';
  }
  WriteBefore(fd, lines, deadline);
}

}  // namespace posix

StackTrace CaptureStackTrace() {
  StackTrace trace;
  // backtrace fills existing elements, so the vector is sized first and then cut to the count: 12
  // frames found leave 12.
  trace.frames.resize(kMaxFrames);
  const int count = ::backtrace(trace.frames.data(), kMaxFrames);
  trace.frames.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  return trace;
}

}  // namespace ui
