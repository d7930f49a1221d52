#pragma once
// Helpers of the quarantine tests: files with given content, mode and owner, and the
// scrambled form of a content computed with the credential scrambler's own RC4 (an
// implementation apart from the quarantine's), so that the tests check the stored
// layout rather than restate the code.
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuarantineTesting {

inline std::string Pattern(size_t size, unsigned seed = 1)
{
    std::string data(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (auto& c : data) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return data;
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

inline void WriteFile(const std::string& path, const std::string& content, mode_t mode, uid_t uid, gid_t gid)
{
    WriteFile(path, content);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

inline struct stat Status(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// The first `scrambled` bytes XORed with the RC4 key stream of the installation's key.
inline std::string Scrambled(const std::string& data, size_t scrambled = std::string::npos)
{
    const auto key = VELTRA::CredentialKey::Get();
    const size_t n = std::min(scrambled, data.size());
    std::string out = VELTRA::Encryption::CryptRC4(data.data(), n, reinterpret_cast<const char*>(key.data()),
                                                   key.size());
    return out + data.substr(n);
}

// The names in a folder, without "." and "..".
inline std::set<std::string> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

inline bool RunningAsRoot() { return ::geteuid() == 0; }

} // namespace QuarantineTesting
