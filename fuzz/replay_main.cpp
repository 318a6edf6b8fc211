// The replay driver: runs a fuzz target, without libFuzzer, over a fixed set of inputs:
// the seed files given on the command line (files, or folders whose files are taken in
// name order), then a number of pseudo-random mutations of the seeds from a fixed-seed
// generator, so every run sees the same inputs.
//
//   fuzz_script_replay [--mutations N] [--seed S] [--dict FILE] [--max-len N]
//                      [--timeout SECONDS] [--verbose] SEED...
//
// A failed check or an exception escaping the target fails the input; the failing input
// is written to TARGET-failure-K.bin in the working folder (run it again with
// `--mutations 0 FILE`). Sanitizer reports end the process by themselves. The last
// line sums up: "fuzz_script: 312 inputs, 0 failures"; the exit status is 1 when any
// input failed.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"

#ifndef FPDRV_FUZZ_TARGET_NAME
#define FPDRV_FUZZ_TARGET_NAME "fuzz"
#endif

namespace fpdrv::fuzz {
namespace {

constexpr const char* kTargetName = FPDRV_FUZZ_TARGET_NAME;

using Bytes = std::vector<std::uint8_t>;

struct Input {
  std::string label;  // the seed's path, or the mutation's number and its seed
  Bytes bytes;
};

struct Options {
  std::size_t mutations = 300;
  std::uint64_t seed = 0x5EED'F9D7'0000'0001;
  std::size_t max_len = 4096;
  unsigned timeout_seconds = 30;
  bool verbose = false;  // a line per input, with the real time it took
  std::vector<std::string> dictionaries;
  std::vector<std::string> seeds;
};

// Failed checks of the input that is running.
int g_failed_checks = 0;

// What the watchdog prints when an input runs too long; filled before each input.
std::array<char, 512> g_watchdog_message{};
std::size_t g_watchdog_length = 0;

void on_watchdog(int) {
  // Only async-signal-safe calls here.
  (void)!write(STDERR_FILENO, g_watchdog_message.data(), g_watchdog_length);
  _exit(3);
}

void arm_watchdog(const Input& input, std::size_t index, unsigned seconds) {
  const int length = std::snprintf(g_watchdog_message.data(), g_watchdog_message.size(),
                                   "%s: input %zu (%s) still running after %u s: a hang\n",
                                   kTargetName, index, input.label.c_str(), seconds);
  g_watchdog_length =
      length < 0 ? 0 : std::min(static_cast<std::size_t>(length), g_watchdog_message.size() - 1);
  alarm(seconds);
}

// splitmix64: small, fast, and the same sequence everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E37'79B9'7F4A'7C15);
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
    return z ^ (z >> 31);
  }
  // 0 to bound - 1; bound 0 gives 0.
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : next() % bound; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }

 private:
  std::uint64_t state_;
};

// Bytes that mean something to one of the targets: ESC, LF, CR, ACK, NAK, the limits of
// a byte, quotes, the script's operators, and the printer fuzz target's control bytes.
constexpr std::uint8_t kInterestingBytes[] = {0x00, 0x01, 0x05, 0x06, 0x07, 0x09, 0x0A, 0x0D, 0x15,
                                              0x1B, 0x20, 0x22, 0x27, 0x2C, 0x2E, 0x40, 0x51, 0x53,
                                              0x7F, 0x80, 0xC3, 0xEF, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

class Mutator {
 public:
  Mutator(std::uint64_t seed, const std::vector<Input>& seeds, const std::vector<Bytes>& tokens,
          std::size_t max_len)
      : random_(seed), seeds_(seeds), tokens_(tokens), max_len_(max_len) {}

  Bytes mutate(const Bytes& base) {
    Bytes bytes = base;
    // Now and then an input of random bytes, so the targets also see pure noise.
    if (random_.below(16) == 0) {
      bytes.resize(random_.below(std::min<std::size_t>(max_len_, 512) + 1));
      for (std::uint8_t& b : bytes) b = random_.byte();
      return bytes;
    }
    const std::size_t steps = 1 + random_.below(4);
    for (std::size_t i = 0; i < steps; ++i) mutate_once(bytes);
    if (bytes.size() > max_len_) bytes.resize(max_len_);
    return bytes;
  }

 private:
  std::size_t position(const Bytes& bytes) { return random_.below(bytes.size()); }
  std::size_t insert_position(const Bytes& bytes) { return random_.below(bytes.size() + 1); }

  void insert(Bytes& bytes, std::size_t at, const Bytes& what) {
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
  }

  void mutate_once(Bytes& bytes) {
    switch (random_.below(tokens_.empty() ? 10 : 12)) {
      case 0:  // flip one bit
        if (!bytes.empty())
          bytes[position(bytes)] ^= static_cast<std::uint8_t>(1u << random_.below(8));
        return;
      case 1:  // a random byte
        if (!bytes.empty()) bytes[position(bytes)] = random_.byte();
        return;
      case 2:  // a byte that means something
        if (!bytes.empty()) {
          bytes[position(bytes)] = kInterestingBytes[random_.below(std::size(kInterestingBytes))];
        }
        return;
      case 3: {  // a few random bytes inserted
        Bytes fresh(1 + random_.below(8));
        for (std::uint8_t& b : fresh) b = random_.byte();
        insert(bytes, insert_position(bytes), fresh);
        return;
      }
      case 4: {  // a range erased
        if (bytes.empty()) return;
        const std::size_t at = position(bytes);
        const std::size_t count = std::min(bytes.size() - at, 1 + random_.below(32));
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
        return;
      }
      case 5: {  // a range repeated somewhere else
        if (bytes.empty()) return;
        const std::size_t at = position(bytes);
        const std::size_t count = std::min(bytes.size() - at, 1 + random_.below(64));
        const Bytes copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
        insert(bytes, insert_position(bytes), copy);
        return;
      }
      case 6: {  // spliced: the head of this input, the tail of another seed
        const Bytes& other = seeds_[random_.below(seeds_.size())].bytes;
        bytes.resize(insert_position(bytes));
        const std::size_t from = random_.below(other.size() + 1);
        bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        return;
      }
      case 7: {  // two bytes swapped
        if (bytes.size() < 2) return;
        const std::size_t first = position(bytes);
        const std::size_t second = position(bytes);
        std::swap(bytes[first], bytes[second]);
        return;
      }
      case 8:  // a byte nudged up or down a little (counts, lengths, digits)
        if (!bytes.empty()) {
          const auto delta = static_cast<int>(random_.below(9)) - 4;
          std::uint8_t& b = bytes[position(bytes)];
          b = static_cast<std::uint8_t>(b + delta);
        }
        return;
      case 9:  // cut short
        bytes.resize(insert_position(bytes));
        return;
      case 10:  // a dictionary token inserted
        insert(bytes, insert_position(bytes), tokens_[random_.below(tokens_.size())]);
        return;
      default: {  // a dictionary token written over what is there
        const Bytes& token = tokens_[random_.below(tokens_.size())];
        const std::size_t at = insert_position(bytes);
        if (bytes.size() < at + token.size()) bytes.resize(at + token.size());
        std::copy(token.begin(), token.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return;
      }
    }
  }

  Random random_;
  const std::vector<Input>& seeds_;
  const std::vector<Bytes>& tokens_;
  std::size_t max_len_;
};

std::optional<Bytes> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One entry of a libFuzzer dictionary: `name="value"` or `"value"`, with \\, \" and
// \xNN escapes. Blank lines and lines starting with # are no entries.
std::optional<Bytes> dictionary_entry(std::string_view line) {
  const auto open = line.find('"');
  const auto close = line.rfind('"');
  if (open == std::string_view::npos || close == open) return std::nullopt;
  const std::string_view body = line.substr(open + 1, close - open - 1);
  Bytes token;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      token.push_back(static_cast<std::uint8_t>(body[i]));
      continue;
    }
    const char next = body[++i];
    if (next == 'x' && i + 2 < body.size() && hex_digit(body[i + 1]) >= 0 &&
        hex_digit(body[i + 2]) >= 0) {
      token.push_back(
          static_cast<std::uint8_t>(hex_digit(body[i + 1]) * 16 + hex_digit(body[i + 2])));
      i += 2;
    } else {
      token.push_back(static_cast<std::uint8_t>(next));
    }
  }
  if (token.empty()) return std::nullopt;
  return token;
}

bool read_dictionary(const std::string& path, std::vector<Bytes>& tokens) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (auto token = dictionary_entry(line)) tokens.push_back(std::move(*token));
  }
  return true;
}

bool add_seeds(const std::string& argument, std::vector<Input>& inputs) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> paths;
  if (fs::is_directory(argument, error)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(argument, error)) {
      if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
  } else {
    paths.emplace_back(argument);
  }
  if (error) return false;
  for (const fs::path& path : paths) {
    std::optional<Bytes> bytes = read_file(path);
    if (!bytes) return false;
    inputs.push_back({path.string(), std::move(*bytes)});
  }
  return true;
}

std::optional<std::uint64_t> number_argument(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int usage(const std::string& why) {
  std::cerr << kTargetName << ": " << why << "\nusage: " << kTargetName
            << "_replay [--mutations N] [--seed S] [--dict FILE] [--max-len N]"
               " [--timeout SECONDS] [--verbose] SEED...\n";
  return 2;
}

std::optional<int> parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--dict" && has_value) {
      options.dictionaries.emplace_back(argv[++i]);
    } else if ((arg == "--mutations" || arg == "--seed" || arg == "--max-len" ||
                arg == "--timeout") &&
               has_value) {
      const std::optional<std::uint64_t> value = number_argument(argv[++i]);
      if (!value) return usage("bad number for " + std::string(arg));
      if (arg == "--mutations") options.mutations = static_cast<std::size_t>(*value);
      if (arg == "--seed") options.seed = *value;
      if (arg == "--max-len")
        options.max_len = std::max<std::size_t>(1, static_cast<std::size_t>(*value));
      if (arg == "--timeout")
        options.timeout_seconds = static_cast<unsigned>(std::min<std::uint64_t>(*value, 3600));
    } else if (arg.starts_with("--")) {
      return usage("unknown option " + std::string(arg));
    } else {
      options.seeds.emplace_back(arg);
    }
  }
  if (options.seeds.empty()) return usage("no seed files");
  return std::nullopt;
}

void save_failure(const Input& input, std::size_t index) {
  const std::string path = std::string(kTargetName) + "-failure-" + std::to_string(index) + ".bin";
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(input.bytes.data()),
             static_cast<std::streamsize>(input.bytes.size()));
  std::cerr << kTargetName << ": input written to " << path << '\n';
}

// Runs one input; true when it passed.
bool run(const Input& input, std::size_t index, const Options& options) {
  g_failed_checks = 0;
  std::string escaped;
  if (options.timeout_seconds > 0) arm_watchdog(input, index, options.timeout_seconds);
  const auto started = std::chrono::steady_clock::now();
  try {
    LLVMFuzzerTestOneInput(input.bytes.data(), input.bytes.size());
  } catch (const std::exception& e) {
    escaped = e.what();
  } catch (...) {
    escaped = "an exception not derived from std::exception";
  }
  alarm(0);
  if (options.verbose) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    std::cerr << kTargetName << ": input " << index << " (" << input.label << "), "
              << input.bytes.size() << " bytes, " << took.count() / 1000.0 << " ms\n";
  }
  if (!escaped.empty()) {
    std::cerr << kTargetName << ": exception escaped the target: " << escaped << '\n';
  }
  if (escaped.empty() && g_failed_checks == 0) return true;
  std::cerr << kTargetName << ": input " << index << " (" << input.label << ") failed\n";
  save_failure(input, index);
  return false;
}

}  // namespace

void check_failed(const char* file, int line, const char* condition, const std::string& detail) {
  ++g_failed_checks;
  std::cerr << file << ':' << line << ": check failed: " << condition
            << (detail.empty() ? "" : ": ") << detail << '\n';
}

}  // namespace fpdrv::fuzz

int main(int argc, char** argv) {
  using namespace fpdrv::fuzz;
  Options options;
  if (const std::optional<int> status = parse_options(argc, argv, options)) return *status;

  std::vector<Input> seeds;
  for (const std::string& seed : options.seeds) {
    if (!add_seeds(seed, seeds)) return usage("cannot read " + seed);
  }
  if (seeds.empty()) return usage("no seed files in " + options.seeds.front());
  std::vector<Bytes> tokens;
  for (const std::string& dictionary : options.dictionaries) {
    if (!read_dictionary(dictionary, tokens)) return usage("cannot read " + dictionary);
  }
  signal(SIGALRM, on_watchdog);

  std::size_t index = 0;
  std::size_t failures = 0;
  for (const Input& seed : seeds) {
    if (!run(seed, index++, options)) ++failures;
  }
  Mutator mutator(options.seed, seeds, tokens, options.max_len);
  for (std::size_t i = 0; i < options.mutations; ++i) {
    const Input& base = seeds[i % seeds.size()];
    const Input mutated{"mutation " + std::to_string(i) + " of " + base.label,
                        mutator.mutate(base.bytes)};
    if (!run(mutated, index++, options)) ++failures;
  }
  std::cout << kTargetName << ": " << index << " inputs, " << failures << " failures" << std::endl;
  return failures == 0 ? 0 : 1;
}
