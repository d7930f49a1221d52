#pragma once
// The files the benchmarks scan.
#include <filesystem>
#include <string>
#include <vector>

namespace VeltraBench {

// `count` files of 4 KiB below `folder`, each with its own content (drawn from `seed`), and
// with `eicar` the EICAR test file "eicar.com" too; their paths.
std::vector<std::string> MakeCorpus(const std::filesystem::path& folder, int count, unsigned seed, bool eicar);

} // namespace VeltraBench
