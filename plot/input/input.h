#pragma once
// The input's bytes, from a named file or standard input, and what the program needs to know of its
// standard streams. One implementation per platform: input_posix.cpp, input_windows.cpp.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace plot {

/// What one read gave.
struct ReadResult {
  enum class Kind {
    Data,    ///< `size` bytes (at least one)
    Quiet,   ///< nothing came within the patience given, or the stop was requested
    End,     ///< the input has ended
    Failed,  ///< the input cannot be read further: `error` says why
  };
  Kind kind = Kind::Quiet;
  std::size_t size = 0;
  std::string error;

  static ReadResult Bytes(std::size_t size) { return {Kind::Data, size, {}}; }
  static ReadResult Nothing() { return {Kind::Quiet, 0, {}}; }
  static ReadResult Ended() { return {Kind::End, 0, {}}; }
  static ReadResult Error(std::string error) { return {Kind::Failed, 0, std::move(error)}; }
};

/// The input opened for reading.
class Input {
 public:
  virtual ~Input() = default;
  /// Waits up to `patience` for bytes (not at all for 0), then reads what there is, up to buffer.size().
  /// A stop requested on `stop` ends the wait promptly, with nothing read.
  virtual ReadResult Read(std::span<char> buffer, std::chrono::milliseconds patience, std::stop_token stop) = 0;
};

/// Why a file could not be opened: the path and the system's reason.
class OpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Opens the file at `path` for reading, or standard input when `path` is empty or "-". Throws OpenError.
std::unique_ptr<Input> OpenInput(const std::string& path);

/// Whether standard input is a terminal (on Windows: a console).
bool StandardInputIsTerminal();
/// Whether standard input holds data for the program: it is a pipe, a socket or a file, rather than a
/// terminal, the null device or nothing at all (on Windows: a pipe or a file, rather than a console or NUL).
bool StandardInputIsData();
/// Whether standard output is a terminal (on Windows: a console).
bool StandardOutputIsTerminal();

/// Writes all of `bytes` to standard output, as they are; false when that failed.
bool WriteStandardOutputAll(std::string_view bytes);

}  // namespace plot
