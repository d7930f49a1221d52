#pragma once
// Builds the damage-check "Key" of a signature folder the way the producer of
// the signature folders writes it, so tests can make valid and damaged folders.
#include <map>
#include <string>
#include <vector>

namespace VeltraTesting {

// The 16-digit key over `signatureFiles` (in the order the engine reads them)
// with `version` mixed in `versionMixes` times (the engine's comparing steps).
std::string VlSignatureKey(const std::vector<std::string>& signatureFiles, const std::string& version,
                           int versionMixes = 1);

// Writes a base file: section "BASE" with "Version", "Key" and `extra` keys.
void WriteVlBaseFile(const std::string& path, const std::string& version, const std::string& key,
                     const std::map<std::string, std::string>& extra = {});

} // namespace VeltraTesting
