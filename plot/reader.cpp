#include "plot/reader.h"

#include <algorithm>
#include <array>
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

// Powers of ten that a double holds exactly.
constexpr std::array<double, 16> kExactPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Up to 15 digits with an optional point and no exponent, the form of nearly every number in a stream,
// read in one pass. Both operands of the division are exact (15 digits stay below 2^53), so its one
// rounding gives the same nearest double that std::from_chars gives.
std::optional<double> ParseShortDecimal(std::string_view unsigned_token) {
  const char* at = unsigned_token.data();
  const char* const end = at + unsigned_token.size();
  std::uint64_t mantissa = 0;
  const auto take_digits = [&] {
    const char* const first = at;
    for (unsigned digit; at != end && (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) < 10; ++at) {
      mantissa = mantissa * 10 + digit;
    }
    return static_cast<std::size_t>(at - first);
  };
  const std::size_t whole_digits = take_digits();
  std::size_t fraction_digits = 0;
  if (at != end && *at == '.') {
    ++at;
    fraction_digits = take_digits();
  }
  const std::size_t digits = whole_digits + fraction_digits;
  if (at != end || digits == 0 || digits >= kExactPowersOfTen.size()) return std::nullopt;
  return static_cast<double>(mantissa) / kExactPowersOfTen[fraction_digits];
}

}  // namespace

std::optional<double> ParseNumber(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenLength) return std::nullopt;
  const bool has_sign = token.front() == '+' || token.front() == '-';
  const std::string_view unsigned_token = token.substr(has_sign ? 1 : 0);
  if (const std::optional<double> value = ParseShortDecimal(unsigned_token)) {
    return token.front() == '-' ? -*value : *value;
  }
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

Reader::Reader(std::vector<std::size_t> columns) : columns_(std::move(columns)) {
  if (!columns_.empty()) lastColumn_ = *std::max_element(columns_.begin(), columns_.end());
  row_.values.fill(std::numeric_limits<double>::quiet_NaN());
  row_.count = columns_.size();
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
  ++field_;
  if (columns_.empty()) {
    if (row_.count == kMaxSeries) {
      ++skipped_;
      return;
    }
    const std::optional<double> number = ParseNumber(token);
    if (!number) {
      ++skipped_;
      return;
    }
    row_.values[row_.count++] = *number;
    ++numbers_;
    rowHasValue_ = true;
    return;
  }
  if (field_ > lastColumn_ || std::find(columns_.begin(), columns_.end(), field_) == columns_.end()) return;
  const std::optional<double> number = ParseNumber(token);
  if (!number) {
    ++skipped_;
    return;
  }
  for (std::size_t series = 0; series < columns_.size(); ++series) {
    if (columns_[series] == field_) row_.values[series] = *number;
  }
  ++numbers_;
  rowHasValue_ = true;
}

}  // namespace plot
