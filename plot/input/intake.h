#pragma once
// The input's bytes turned into the points of an InputMsg: the reader, and the latest kHistoryCap rows
// since the last message, or a digest of the whole input. Pure: times are passed in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/input/digest.h"
#include "plot/model.h"
#include "plot/input/reader.h"

namespace plot {

class Intake {
 public:
  /// Reads every number of a line in order, or only `columns` (see Reader). `start`: when reading began.
  /// With `wholeBuckets` 0 each Collect gives the latest rows since the one before; otherwise the whole
  /// input read so far, in at most `wholeBuckets` points (even, below kHistoryCap: see Digest) and the last
  /// row read, so that the last point is the last value read.
  Intake(std::vector<Column> columns, SteadyTime start, std::size_t wholeBuckets = 0);

  /// Takes the next bytes of the input; nothing once Mistake() is not empty.
  void Take(std::string_view bytes);
  /// The input has ended: a last line without a line break counts.
  void Finish();

  /// Why the input cannot be read as asked (a column asked for by name that it cannot give), as a line
  /// for the user; empty while nothing is wrong.
  [[nodiscard]] std::string Mistake() const;

  /// The points of the lines taken since the last Collect (the latest kHistoryCap of them), or of the
  /// whole input, and the counts so far. Lines that came in one go arrive, as far as the plotter can
  /// tell, together; they are given arrival times spread evenly over the time since the last Collect
  /// (since `start` for the whole input), so that a fast stream still has a rate at each point rather than
  /// many points at one instant. The names of the header line come in the first message after it; a
  /// mistake ends the input (`ended`, `mistake`).
  InputMsg Collect(SteadyTime now, Stamp wallClock);

 private:
  void Keep(const Row& row);
  /// Keeps a row for the digest of the whole input, which takes rows kFoldRows at a time.
  void Hold(const Row& row);
  void Fold();
  void CollectLatest(InputMsg& msg, SteadyTime now);
  void CollectWhole(InputMsg& msg, SteadyTime now);

  Reader reader_;
  std::optional<Digest> whole_;
  // A ring of the latest rows since the last Collect; with a digest, the rows it has yet to take.
  std::vector<std::array<double, kMaxSeries>> rows_;
  std::vector<std::uint64_t> rowLines_;               // the input line of each of rows_, slot for slot
  std::array<double, kMaxSeries> lastRow_{};         // with a digest, the last row it took
  std::uint64_t lastRowLine_ = 0;                     // and its line
  std::size_t next_ = 0;                              // the slot the next row goes to, once the ring is full
  std::uint64_t taken_ = 0;                           // rows since the last Collect
  std::size_t series_ = 0;
  bool namesGiven_ = false;
  SteadyTime start_;
  SteadyTime previous_;
};

}  // namespace plot
