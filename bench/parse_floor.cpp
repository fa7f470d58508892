// The cost floor of taking in numbers, one a line: 64 KiB reads, each line parsed with std::from_chars,
// nothing else. bench/run-plot times kaldorex-plot's ingest beside it.
//
//     parse_floor [FILE]   (standard input without FILE; prints the lines read and their sum)

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const int input = argc > 1 ? open(argv[1], O_RDONLY) : STDIN_FILENO;
  if (input < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::array<char, 64 * 1024> buffer{};
  std::string partial;  // a line cut by the end of a read
  std::uint64_t lines = 0;
  double sum = 0;
  const auto take = [&](const char* begin, const char* end) {
    double value = 0;
    std::from_chars(begin, end, value);
    sum += value;
    ++lines;
  };
  for (ssize_t got; (got = read(input, buffer.data(), buffer.size())) > 0;) {
    const char* at = buffer.data();
    const char* const end = at + got;
    for (const char* line_end; (line_end = static_cast<const char*>(std::memchr(at, '\n', end - at)));) {
      if (partial.empty()) {
        take(at, line_end);
      } else {
        partial.append(at, line_end);
        take(partial.data(), partial.data() + partial.size());
        partial.clear();
      }
      at = line_end + 1;
    }
    partial.append(at, end);
  }
  if (!partial.empty()) take(partial.data(), partial.data() + partial.size());
  // Printed so that the parsing cannot be left out.
  std::printf("%llu lines, sum %.17g\n", static_cast<unsigned long long>(lines), sum);
  return 0;
}
