// The key decoder on arbitrary bytes, split into reads at arbitrary points: it never crashes, never
// gives a key with an empty name, and gives the same keys however the bytes were split.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/key.h"
#include "ui/text/keys.h"

namespace {

constexpr std::size_t kMaxReads = 16;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The read lengths come from the end of the input, the bytes typed from the rest.
  std::vector<std::size_t> readLengths(input.ConsumeIntegralInRange<std::size_t>(0, kMaxReads));
  for (std::size_t& length : readLengths) length = input.ConsumeIntegralInRange<std::size_t>(0, 96);
  const std::string typed = input.ConsumeRemainingBytesAsString();

  const std::vector<ui::Key> whole = ui::DecodeKeys(typed);
  for (const ui::Key& key : whole) Require(!ui::KeyName(key).empty());

  ui::KeyDecoder decoder;
  std::vector<ui::Key> pieces;
  std::string_view rest = typed;
  for (const std::size_t length : readLengths) {
    const std::string_view read = rest.substr(0, length);
    rest.remove_prefix(read.size());
    decoder.Feed(read, pieces);
  }
  decoder.Feed(rest, pieces);
  decoder.Flush(pieces);
  Require(!decoder.Pending());
  Require(pieces == whole);
  return 0;
}
