#pragma once
// A temporary installation root for one test: creates a fresh folder, points
// VELTRA_ROOT at it (so every SystemPath() lands inside), creates the usual
// system folders below it, and removes it all again on destruction.
#include <string>

namespace VeltraTesting {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return m_path; }
    // m_path + absolutePath
    std::string operator()(const std::string& absolutePath) const { return m_path + absolutePath; }

    // Writes `content` to the root-relative file, creating parent folders.
    void writeFile(const std::string& absolutePath, const std::string& content) const;
    std::string readFile(const std::string& absolutePath) const;

private:
    std::string m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// A fresh temporary folder removed on destruction (no environment change).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The 68-byte EICAR test string, assembled at run time so no file of the
// project carries it whole.
std::string EicarString();

} // namespace VeltraTesting
