#include "plot/input/reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace plot {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNan(std::string_view unsigned_token) {
  constexpr std::string_view kNan = "nan";
  return std::equal(unsigned_token.begin(), unsigned_token.end(), kNan.begin(), kNan.end(),
                    [](char c, char lower) { return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == lower; });
}

}  // namespace

std::optional<double> ParseNumber(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenLength) return std::nullopt;
  const char* const tokenEnd = token.data() + token.size();
  if (const internal::ShortDecimal decimal = internal::ReadShortDecimal(token.data(), tokenEnd);
      decimal.end == tokenEnd && decimal.value) {
    return decimal.value;
  }
  const bool has_sign = token.front() == '+' || token.front() == '-';
  const std::string_view unsigned_token = token.substr(has_sign ? 1 : 0);
  // from_chars takes no '+', but takes "inf", "infinity" and "nan(...)", which are not numbers here.
  if (unsigned_token.empty()) return std::nullopt;
  if (!IsDigit(unsigned_token.front()) && unsigned_token.front() != '.') {
    if (IsNan(unsigned_token)) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
  }
  const std::string_view digits = token.front() == '+' ? unsigned_token : token;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Reader::Reader(std::vector<Column> columns) {
  for (Column& column : columns) {
    columns_.push_back(column.field);
    wanted_.push_back(column.field == 0 ? std::move(column.name) : std::string());
  }
  if (!columns_.empty()) lastColumn_ = *std::max_element(columns_.begin(), columns_.end());
  row_.values.fill(std::numeric_limits<double>::quiet_NaN());
  row_.count = columns_.size();
}

std::vector<std::string> Reader::Names() const {
  if (!headerRead_) return {};
  std::vector<std::string> names(columns_.empty() ? std::min(headerFields_, kMaxSeries) : columns_.size());
  for (std::size_t series = 0; series < names.size(); ++series) {
    names[series].assign(names_[series].data(), nameLengths_[series]);
  }
  return names;
}

void Reader::KeepName(std::size_t series, std::string_view token) {
  std::size_t length = std::min(token.size(), kMaxNameLength);
  // A cut never splits a UTF-8 character: it goes back to the start of the one it would split.
  while (length > 0 && length < token.size() && (static_cast<unsigned char>(token[length]) & 0xC0) == 0x80) --length;
  std::memcpy(names_[series].data(), token.data(), length);
  nameLengths_[series] = length;
}

void Reader::TakeFirstLineToken(std::string_view token) {
  const std::optional<double> number = ParseNumber(token);
  if (number) {
    // A line that holds a number is no header: it is read as any other, its words skipped, and names no
    // column.
    firstLine_ = false;
    skipped_ += firstLineSkipped_;
    for (std::size_t series = 0; series < columns_.size(); ++series) {
      if (columns_[series] == 0) {
        missing_ = MissingColumn{wanted_[series], false};
        return;
      }
    }
    TakeField(number);
    return;
  }
  const std::size_t field = field_ + 1;
  if (columns_.empty()) {
    if (field <= kMaxSeries) KeepName(field - 1, token);
  } else {
    for (std::size_t series = 0; series < columns_.size(); ++series) {
      if (columns_[series] == 0 && found_[series] == 0 && token.size() <= kMaxTokenLength && token == wanted_[series])
        found_[series] = field;
      if (columns_[series] == field || found_[series] == field) KeepName(series, token);
    }
  }
  // Its words are counted as skipped only once the line turns out to hold a number, so that the count
  // never goes back.
  const std::uint64_t skippedBefore = skipped_;
  TakeField(std::nullopt);
  firstLineSkipped_ += skipped_ - skippedBefore;
  skipped_ = skippedBefore;
}

void Reader::EndFirstLine() {
  if (field_ == 0) return;  // no field yet: the first line is still to come
  // Not one of its fields was a number: the line names the series, and its words are no skipped input.
  firstLine_ = false;
  headerRead_ = true;
  headerFields_ = field_;
  for (std::size_t series = 0; series < columns_.size(); ++series) {
    if (columns_[series] != 0) continue;
    if (found_[series] == 0) {
      missing_ = MissingColumn{wanted_[series], true};
      return;
    }
    columns_[series] = found_[series];
  }
  if (!columns_.empty()) lastColumn_ = *std::max_element(columns_.begin(), columns_.end());
}

void Reader::Carry(const char* begin, const char* end) {
  const auto length = static_cast<std::size_t>(end - begin);
  const std::size_t kept = std::min(length, carried_.size() - carriedLength_);
  if (kept > 0) std::memcpy(carried_.data() + carriedLength_, begin, kept);
  // Saturates just past the buffer: a token that long is no number, however long it goes on.
  carriedLength_ = std::min(carriedLength_ + length, carried_.size());
}

std::string_view Reader::Carried() const { return {carried_.data(), carriedLength_}; }

void Reader::TakeToken(std::string_view token) {
  // Fields past the last column are not read: no need to parse them.
  const bool read = columns_.empty() || field_ < lastColumn_;
  TakeField(read ? ParseNumber(token) : std::nullopt);
}

}  // namespace plot
