#include "plot/input/intake.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "plot/screen/printable.h"

namespace plot {
namespace {

// Rows the digest takes at a time: each of its buckets then sums them in registers.
constexpr std::size_t kFoldRows = 256;

}  // namespace

Intake::Intake(std::vector<Column> columns, SteadyTime start, std::size_t wholeBuckets)
    : reader_(columns), series_(columns.size()), start_(start), previous_(start) {
  if (wholeBuckets > 0) {
    whole_.emplace(wholeBuckets);
    rows_.reserve(kFoldRows);
    rowLines_.reserve(kFoldRows);
  }
}

void Intake::Keep(const Row& row) {
  // The reader leaves the values past a line's count NaN: gaps in the series that line did not reach.
  if (rows_.size() < kHistoryCap) {
    rows_.push_back(row.values);
    rowLines_.push_back(row.line);
  } else {
    rows_[next_] = row.values;
    rowLines_[next_] = row.line;
    next_ = next_ + 1 == rows_.size() ? 0 : next_ + 1;
  }
  ++taken_;
  series_ = std::max(series_, row.count);
}

void Intake::Hold(const Row& row) {
  rows_.push_back(row.values);
  rowLines_.push_back(row.line);
  series_ = std::max(series_, row.count);
  if (rows_.size() == kFoldRows) Fold();
}

void Intake::Fold() {
  if (rows_.empty()) return;
  // The values past a row's count are NaN, so the series seen so far are all a row can have.
  whole_->Add(rows_, rowLines_, series_);
  lastRow_ = rows_.back();
  lastRowLine_ = rowLines_.back();
  rows_.clear();
  rowLines_.clear();
}

void Intake::Take(std::string_view bytes) {
  if (whole_) {
    reader_.Feed(bytes, [this](const Row& row) { Hold(row); });
  } else {
    reader_.Feed(bytes, [this](const Row& row) { Keep(row); });
  }
}

void Intake::Finish() {
  if (whole_) {
    reader_.Finish([this](const Row& row) { Hold(row); });
  } else {
    reader_.Finish([this](const Row& row) { Keep(row); });
  }
}

std::string Intake::Mistake() const {
  const std::optional<MissingColumn>& missing = reader_.Missing();
  if (!missing) return {};
  std::string mistake =
      missing->headerRead ? "--columns: the header line has no field '" : "--columns: no header line names '";
  mistake.append(Printable(missing->name)).append("'");
  if (!missing->headerRead) mistake.append(": the first line of input holds numbers");
  return mistake;
}

InputMsg Intake::Collect(SteadyTime now, Stamp wallClock) {
  InputMsg msg;
  msg.series = series_;
  msg.numbers = reader_.Numbers();
  msg.skipped = reader_.Skipped();
  msg.lines = reader_.Lines();
  msg.at = now;
  msg.wallClock = wallClock;
  if (reader_.HeaderRead() && !namesGiven_) {
    msg.names = reader_.Names();
    namesGiven_ = true;
  }
  msg.mistake = Mistake();
  msg.ended = !msg.mistake.empty();
  if (whole_) {
    CollectWhole(msg, now);
  } else {
    CollectLatest(msg, now);
  }
  previous_ = now;
  return msg;
}

void Intake::CollectLatest(InputMsg& msg, SteadyTime now) {
  msg.points.reserve(rows_.size());
  const std::chrono::duration<double> span = now - previous_;
  const std::uint64_t first = taken_ - rows_.size();  // rows that came and went before the kept ones
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::size_t slot = rows_.size() < kHistoryCap ? i : (next_ + i) % rows_.size();
    const double share = static_cast<double>(first + i + 1) / static_cast<double>(taken_);
    msg.points.push_back(
        {rows_[slot], previous_ + std::chrono::round<SteadyTime::duration>(span * share), rowLines_[slot]});
  }
  rows_.clear();
  rowLines_.clear();
  next_ = 0;
  taken_ = 0;
}

void Intake::CollectWhole(InputMsg& msg, SteadyTime now) {
  Fold();
  const Digest& digest = *whole_;
  msg.points.reserve(digest.Size());
  const std::chrono::duration<double> span = now - start_;
  const auto rows = static_cast<double>(digest.Rows());
  for (std::size_t i = 0; i < digest.Size(); ++i) {
    // A bucket arrives when its middle row did: rows are spread as they are when collected as they come.
    const std::uint64_t first = i * digest.Span();
    const std::uint64_t held = std::min(digest.Span(), digest.Rows() - first);
    const double share = (static_cast<double>(first) + static_cast<double>(held + 1) / 2) / rows;
    msg.points.push_back(
        {digest.Mean(i), start_ + std::chrono::round<SteadyTime::duration>(span * share), digest.FirstLine(i)});
  }
  for (std::size_t s = 0; s < series_; ++s)
    msg.summaries.push_back({digest.Lowest(s), digest.OverallMean(s), digest.Highest(s)});
  // The last bucket's mean is not the last value read, unless it holds that row alone: the row comes too.
  if (digest.Rows() > 0 && (digest.Rows() - 1) % digest.Span() > 0) msg.points.push_back({lastRow_, now, lastRowLine_});
}

}  // namespace plot
