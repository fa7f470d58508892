/*
 * Turns the text of single fields into doubles and keeps the pieces of a token that arrives in
 * parts. Carry appends each piece to a fixed buffer, Carried gives back what has gathered, and
 * TakeToken parses a token and hands the result to TakeField, with an empty optional for text that
 * is no number.
 */
#include "plot/reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace plot {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Matches the whole token in any letter case, so "NaN" passes and "nan(1)" does not.
bool IsNan(std::string_view unsigned_token) {
  constexpr std::string_view kNan = "nan";
  return std::equal(unsigned_token.begin(), unsigned_token.end(), kNan.begin(), kNan.end(),
                    [](char c, char lower) { return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == lower; });
}

}  // namespace

std::optional<double> ParseNumber(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenLength) return std::nullopt;
  const char* const tokenEnd = token.data() + token.size();
  // The short reading counts only if it used up the whole token; otherwise the general path below
  // starts again from the first character.
  if (const internal::ShortDecimal decimal = internal::ReadShortDecimal(token.data(), tokenEnd);
      decimal.end == tokenEnd && decimal.value) {
    return decimal.value;
  }
  const bool has_sign = token.front() == '+' || token.front() == '-';
  const std::string_view unsigned_token = token.substr(has_sign ? 1 : 0);
  // from_chars takes no '+', but takes "inf", "infinity" and "nan(...)", which are not numbers here.
  if (unsigned_token.empty()) return std::nullopt;
  // Also turns away a second sign: "+-5" leaves "-5" here, which from_chars would otherwise
  // accept.
  if (!IsDigit(unsigned_token.front()) && unsigned_token.front() != '.') {
    if (IsNan(unsigned_token)) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
  }
  const std::string_view digits = token.front() == '+' ? unsigned_token : token;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops quietly at the first character it cannot use, so "12abc" is rejected only by
  // the comparison of end.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Reader::Reader(std::vector<std::size_t> columns) : columns_(std::move(columns)) {
  // An empty list has no largest element to dereference.
  if (!columns_.empty()) lastColumn_ = *std::max_element(columns_.begin(), columns_.end());
  row_.values.fill(std::numeric_limits<double>::quiet_NaN());
  row_.count = columns_.size();
}

void Reader::Carry(const char* begin, const char* end) {
  const auto length = static_cast<std::size_t>(end - begin);
  // carriedLength_ never passes the buffer's size, so the subtraction cannot wrap; bytes beyond
  // the room left are dropped.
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
