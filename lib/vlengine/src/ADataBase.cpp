/*
 * Locates an engine's signature folder and checks its files against the key in the base file.
 * isAvailable must set the path first, because the comparing step and baseInfo read the base file
 * below it. A check then runs over shared accumulators: resetAccumulators seeds them, isValid adds
 * one file per call while a current signature file is set, and a last call with that name empty
 * mixes in the version and compares. Poco exceptions during a check step are logged and count as a
 * failed check.
 */
#include "vlengine/ADataBase.h"

#include "vlengine/DamageCheck.h"

#include "vlavcommon/ProfileManager.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <libgen.h>
#include <vector>

namespace VELTRA {

namespace {

std::string parentOf(const std::string& path)
{
    // dirname() may modify its argument; work on a copy.
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    return ::dirname(buffer.data());
}

bool readableDirectory(const Poco::File& file)
{
    return file.isDirectory() && file.canRead();
}

} // namespace

ADataBase::ADataBase()
    : _seed(DamageCheck::kSeed), _logger(Poco::Logger::get("vlavserver.ADataBase"))
{
}

ADataBase::~ADataBase() = default;

bool ADataBase::isAvailable(ScanProfile::EngineSection section)
{
    auto profile = profileManager().defaultProfile();
    // A missing default profile throws rather than returning false, and the path from an earlier
    // call stays as it was.
    if (profile.isNull())
        throw Poco::NullPointerException("no default scan profile");
    _path = validatePath(profile->databasePath(section));
    return !_path.empty();
}

bool ADataBase::isValid()
{
    return _currentSignatureFile.empty() ? compareKey() : addSignatureFile();
}

std::string ADataBase::validatePath(const std::string& configuredPath)
{
    if (configuredPath.empty())
        return {};
    Poco::File configured(configuredPath);
    if (configured.exists()) {
        // An existing path is final: if it is not a readable folder the result is empty, and no
        // suffixed sibling is tried.
        if (readableDirectory(configured))
            return configuredPath + "/";
        _logger.warning(Poco::format("Signature path not valid: %s", configuredPath));
        return {};
    }
    // A missing folder may have been replaced by a suffixed copy of itself
    // ("vlav" -> "vlav.2"); the greatest such sibling wins.
    const std::string parent = parentOf(configuredPath);
    Poco::File parentFile(parent);
    if (!parentFile.exists() || !parentFile.isDirectory())
        return {};
    std::vector<std::string> candidates;
    for (Poco::DirectoryIterator it(parent), end; it != end; ++it) {
        std::string candidate = parent + "/" + it.name();
        if (candidate.size() < configuredPath.size())
            continue;
        if (candidate.find(configuredPath) != std::string::npos)
            candidates.push_back(std::move(candidate));
    }
    if (candidates.empty())
        return {};
    // The strings are compared byte by byte, not by number, so "vlav.9" sorts above "vlav.10".
    // Only the last one is tried; if it is unusable, the others are not considered.
    std::sort(candidates.begin(), candidates.end());
    const std::string& chosen = candidates.back();
    Poco::File chosenFile(chosen);
    if (!chosenFile.exists())
        return {};
    if (readableDirectory(chosenFile))
        return chosen + "/";
    _logger.warning(Poco::format("Signature path not valid: %s", configuredPath));
    return {};
}

bool ADataBase::addSignatureFile()
{
    try {
        Poco::File file(_currentSignatureFile);
        if (!file.exists()) {
            _logger.warning(Poco::format("Validation failed (signature file not found): %s", _currentSignatureFile));
            return false;
        }
        const uint64_t size = file.getSize();
        uint32_t sum = 0;
        uint32_t weighted = 0;
        std::ifstream in(_currentSignatureFile, std::ios::binary);
        unsigned char block[4096];
        while (in) {
            in.read(reinterpret_cast<char*>(block), sizeof block);
            const std::streamsize got = in.gcount();
            for (std::streamsize i = 0; i < got; i += 4) {
                uint32_t word = 0;
                // Bytes form a little-endian word whatever the host's byte order, and missing
                // bytes at the end of the file count as zero: 01 02 03 gives 0x00030201. The block
                // size is a multiple of 4, so only the file's last word can be short.
                for (std::streamsize b = 0; b < 4 && i + b < got; ++b)
                    word |= static_cast<uint32_t>(block[i + b]) << (8 * b);
                sum += word;
                // Uses the sum that already includes this word, and both values wrap modulo 2^32.
                // Words 1 and 2 give sum 3 and weighted 1*1 + 2*3 = 7, so a file sum of 10.
                weighted += word * sum;
            }
            if (got < static_cast<std::streamsize>(sizeof block))
                break;
        }
        const uint32_t fileSum = (weighted + sum) & DamageCheck::kMask;
        // Both operands are cut to 31 bits, so the addition cannot overflow 32 bits. The result
        // may have its top bit set; the next file's step clears it, while the comparing step uses
        // it as it is.
        _checksum = (_checksum & DamageCheck::kMask) + fileSum;
        _size = (static_cast<uint32_t>(size) & DamageCheck::kMask) + (_size & DamageCheck::kMask);
        return true;
    } catch (const Poco::Exception&) {
        _logger.error("Poco Exception in File");
        return false;
    }
}

bool ADataBase::compareKey()
{
    try {
        const std::string baseFile = _path + baseName();
        const auto entries = InfoMap::fromIniFile(baseFile, "BASE").map();
        const auto key = entries.find("Key");
        const auto version = entries.find("Version");
        // Both entries are required; a base file without a version fails before the accumulators
        // are touched.
        if (key == entries.end() || version == entries.end()) {
            _logger.warning(Poco::format("Validation failed (base file not valid): %s", baseFile));
            return false;
        }
        const std::string& text = version->second;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int64_t c = static_cast<signed char>(text[i]);
            const int64_t m = (i % 2 == 0) ? DamageCheck::kEvenMultiplier : DamageCheck::kOddMultiplier;
            // Bytes from 0x80 up count as negative on every platform, and the 64-bit product is
            // reduced modulo 2^32. Version "12" adds 49 * 16777619 - 50 * 40503 = 820078181. This
            // changes the checksum in place, so the accumulators must be reset before another
            // check.
            _checksum += static_cast<uint32_t>(m * c);
        }
        const std::string computed = computedKey();
        _logger.information(Poco::format("CRC Key: %s", computed));
        _logger.information(Poco::format("CRC from ini file: %s", key->second));
        // The comparison is of exact text, so the stored key needs upper-case digits and leading
        // zeros.
        if (key->second != computed) {
            _logger.warning("Key mismatch");
            return false;
        }
        return true;
    } catch (const Poco::Exception&) {
        _logger.error("Poco Exception in Path");
        return false;
    }
}

std::string ADataBase::computedKey() const
{
    // Sixteen hex digits, size first, plus the terminator. Right after resetAccumulators the
    // result is "56454C54A5C31D07", the seed itself.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%08X%08X", static_cast<unsigned>(_size), static_cast<unsigned>(_checksum));
    return buffer;
}

InfoMap ADataBase::baseInfo() const
{
    InfoMap info = InfoMap::fromIniFile(_path + baseName(), "BASE");
    const std::string upVersion = UpVersion();
    if (!upVersion.empty())
        info["UpVersion"] = upVersion;
    return info;
}

ProfileManager& ADataBase::profileManager()
{
    return ProfileManager::instance();
}

std::string ADataBase::path() const
{
    return _path;
}

void ADataBase::resetAccumulators()
{
    _checksum = static_cast<uint32_t>(_seed & 0xFFFF'FFFFu);
    _size = static_cast<uint32_t>(_seed >> 32);
}

} // namespace VELTRA
