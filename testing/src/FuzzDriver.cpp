/*
 * Feeds a target function with the given seeds and then with random changes of them.
 * RunMutationFuzz lets environment variables override the number of iterations and the random
 * seed, and the Mutator draws all its choices from one generator started with that seed. The same
 * seeds and options therefore repeat the same inputs. An input that makes the target throw is
 * logged in escaped form before the exception goes on.
 */
#include "testing/FuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string_view>

namespace VeltraTesting {

namespace {

// Bytes the parsers split on or stop at.
constexpr std::string_view InterestingBytes("\0\n\r:#=|/.\\ \t%\x18\x7f\xff", 16);

std::size_t envNumber(const char* name, std::size_t fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    // Base 0 accepts hexadecimal and octal too: "0x10" gives 16 and "010" gives 8.
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 0));
}

class Mutator {
public:
    Mutator(const std::vector<std::string>& seeds, const FuzzOptions& options)
        : m_seeds(seeds), m_options(options), m_random(options.seed)
    {
    }

    std::string next()
    {
        std::string input = m_seeds.empty() ? std::string() : m_seeds[pick(m_seeds.size())];
        // One to four changes are applied on top of each other.
        const std::size_t rounds = 1 + pick(4);
        for (std::size_t i = 0; i < rounds; ++i)
            mutate(input);
        // Single changes may go past the limit, so the final size is enforced here.
        if (input.size() > m_options.maxSize)
            input.resize(m_options.maxSize);
        return input;
    }

private:
    // The zero check matters, as below - 1 would wrap round to the largest value.
    std::size_t pick(std::size_t below) { return below == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, below - 1)(m_random); }
    char randomByte() { return static_cast<char>(pick(256)); }

    void mutate(std::string& s)
    {
        switch (pick(8)) {
        case 0: // flip one bit
            if (!s.empty())
                s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
            break;
        case 1: // a byte that matters to the parsers
            if (!s.empty())
                s[pick(s.size())] = InterestingBytes[pick(InterestingBytes.size())];
            else
                s.push_back(InterestingBytes[pick(InterestingBytes.size())]);
            break;
        case 2: { // insert random bytes
            // The + 1 makes the end of the string a possible place as well.
            const std::size_t at = pick(s.size() + 1);
            std::string run(1 + pick(16), '\0');
            for (char& c : run)
                c = randomByte();
            s.insert(at, run);
            break;
        }
        case 3: // remove a run
            if (!s.empty()) {
                const std::size_t at = pick(s.size());
                s.erase(at, 1 + pick(s.size() - at));
            }
            break;
        case 4: // repeat a run (long fields, many separators)
            if (!s.empty() && s.size() < m_options.maxSize) {
                const std::size_t at = pick(s.size());
                // A run has at most 64 bytes and is inserted at most 32 times, so this adds up to
                // 2048 bytes. The size is checked before each insertion, which lets the last one
                // overshoot.
                const std::string run = s.substr(at, 1 + pick(std::min<std::size_t>(64, s.size() - at)));
                const std::size_t times = 1 + pick(32);
                for (std::size_t i = 0; i < times && s.size() < m_options.maxSize; ++i)
                    s.insert(at, run);
            }
            break;
        case 5: // splice with another seed
            if (!m_seeds.empty()) {
                const std::string& other = m_seeds[pick(m_seeds.size())];
                // Joins a beginning of the current input to an ending of the other seed; either
                // part may be empty.
                s = s.substr(0, pick(s.size() + 1)) + other.substr(pick(other.size() + 1));
            }
            break;
        case 6: // a dictionary word
            if (!m_options.dictionary.empty())
                s.insert(pick(s.size() + 1), m_options.dictionary[pick(m_options.dictionary.size())]);
            break;
        default: // cut short
            // May leave nothing at all, so the empty input is tried too.
            s.resize(pick(s.size() + 1));
            break;
        }
    }

    // Both are references, so the seeds and options must outlive the mutator.
    const std::vector<std::string>& m_seeds;
    const FuzzOptions& m_options;
    std::mt19937_64 m_random;
};

void runOne(const std::function<void(const std::string&)>& target, const std::string& input)
{
    try {
        target(input);
    } catch (...) {
        std::cerr << "fuzz input that failed: \"" << EscapeForLog(input) << "\"" << std::endl;
        // Rethrown unchanged, so the test still fails with the target's own exception.
        throw;
    }
}

} // namespace

std::string EscapeForLog(const std::string& input)
{
    std::string out;
    // Unsigned, so that bytes from 0x80 up compare correctly and print as two digits, such as
    // \xff.
    for (const unsigned char c : input) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else {
            // Room for the backslash, the x, two digits and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::size_t RunMutationFuzz(const std::vector<std::string>& seeds,
                            const std::function<void(const std::string&)>& target, FuzzOptions options)
{
    options.iterations = envNumber("VELTRA_FUZZ_ITERATIONS", options.iterations);
    options.seed = envNumber("VELTRA_FUZZ_SEED", options.seed);
    std::size_t runs = 0;
    // The seeds run unchanged first, so a failure on a known input shows before random ones are
    // tried.
    for (const std::string& seed : seeds) {
        runOne(target, seed);
        ++runs;
    }
    // Created after the overrides above, because its generator takes the seed in the constructor.
    Mutator mutator(seeds, options);
    for (std::size_t i = 0; i < options.iterations; ++i) {
        runOne(target, mutator.next());
        ++runs;
    }
    // With 3 seeds and 100 iterations this is 103.
    return runs;
}

} // namespace VeltraTesting
