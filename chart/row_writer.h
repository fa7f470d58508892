#pragma once
// Writes one chart row at a time into a scratch buffer. Short texts (glyphs, escapes, runs of
// blanks) are copied as whole fixed-size blocks, far more cheaply than exact-length copies; the
// blocks may reach past the row's logical end, and only this writer knows by how much.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "chart/color.h"

namespace chart {

class RowWriter {
 public:
  /// The most bytes a block write stores past the row's logical end.
  static constexpr std::size_t kSlack = sizeof(Escape::text);

  /// A writer for rows of at most `longestRow` bytes.
  explicit RowWriter(std::size_t longestRow)
      : buffer_(std::make_unique_for_overwrite<char[]>(longestRow + kSlack)), end_(buffer_.get()) {}

  /// Appends `text` exactly.
  void text(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }

  /// Appends the first `size` bytes of `bytes` (`size` ≤ N) by copying all N.
  template <std::size_t N>
  void block(const std::array<char, N>& bytes, std::size_t size) {
    static_assert(N <= kSlack, "a block may reach at most kSlack bytes past the row");
    std::memcpy(end_, bytes.data(), N);
    end_ += size;
  }

  /// Appends the escape text that selects `color`.
  void escape(AnsiColor color) {
    const Escape& escape = kEscapes[color.code];
    block(escape.text, escape.size);
  }

  /// Appends `count` blanks, eight at a time.
  void blanks(std::int64_t count) {
    static constexpr std::array<char, 8> kBlanks{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static_assert(kBlanks.size() <= kSlack, "a run of blanks may reach at most kSlack bytes past the row");
    for (std::int64_t written = 0; written < count; written += static_cast<std::int64_t>(kBlanks.size())) {
      std::memcpy(end_ + written, kBlanks.data(), kBlanks.size());
    }
    end_ += count;
  }

  /// Appends the row written so far to `out` and starts the next row.
  void finishRow(std::string& out) {
    out.append(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get()));
    end_ = buffer_.get();
  }

 private:
  std::unique_ptr<char[]> buffer_;
  char* end_;
};

}  // namespace chart
