/*
 * Fills a folder with files of pseudo-random bytes; one generator runs through them all, so the
 * same seed and count give the same contents again.
 */
#include "benchcommon/Corpus.h"

#include "testing/TempRoot.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace VeltraBench {

std::vector<std::string> MakeCorpus(const fs::path& folder, int count, unsigned seed, bool eicar)
{
    fs::create_directories(folder);
    std::vector<std::string> files;
    std::mt19937_64 random(seed);
    std::string block(4096, '\0');
    for (int i = 0; i < count; ++i) {
        // 4096 / 8 = 512 draws overwrite the whole block, so nothing of the previous file remains.
        for (std::size_t at = 0; at < block.size(); at += 8) {
            const std::uint64_t word = random();
            std::memcpy(&block[at], &word, 8);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "f%06d.bin", i);
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << block;
        files.push_back(path.string());
    }
    // Added last: the list then holds count + 1 paths.
    if (eicar) {
        std::ofstream(folder / "eicar.com", std::ios::binary) << VeltraTesting::EicarString();
        files.push_back((folder / "eicar.com").string());
    }
    return files;
}

} // namespace VeltraBench
