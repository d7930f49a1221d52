#pragma once
// A seeded mutation driver for the request parsers: runs a target on each seed and then
// on inputs made by mutating and splicing them (bit flips, bytes that matter to the
// parsers, inserted and removed runs, dictionary words). The same seed gives the same
// inputs, so a failure is repeatable; the sanitizer build catches memory faults.
//
// VELTRA_FUZZ_ITERATIONS and VELTRA_FUZZ_SEED in the environment override the count and
// the seed, for a longer run by hand.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VeltraTesting {

struct FuzzOptions {
    std::size_t iterations = 20000;
    std::size_t maxSize = 4096;
    std::uint64_t seed = 0x5eed5eedULL;
    // Words inserted whole (command words, separators, keys).
    std::vector<std::string> dictionary;
};

// Runs `target` on every seed, then on `options.iterations` mutated inputs. When the
// target throws, the input is printed (escaped) to stderr and the exception is thrown on.
// Returns how many inputs were run.
std::size_t RunMutationFuzz(const std::vector<std::string>& seeds,
                            const std::function<void(const std::string&)>& target, FuzzOptions options = {});

// The input as printable text (C escapes), for failure messages.
std::string EscapeForLog(const std::string& input);

} // namespace VeltraTesting
