/*
 * Provides temporary folders that are removed with their objects. TempRoot also points VELTRA_ROOT
 * at its folder, fills it with the expected directories and puts the old value back at the end, so
 * nested roots must end in reverse order. TempDir is the folder alone and leaves the environment
 * as it is.
 */
#include "testing/TempRoot.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace VeltraTesting {

namespace {
std::string makeTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, so the
    // string must be writable.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/veltra-test-XXXXXX";
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed for " + templ);
    return templ;
}
} // namespace

TempRoot::TempRoot() : m_path(makeTempFolder())
{
    // An unset variable and an empty one are different states, hence the separate flag.
    if (const char* prev = std::getenv("VELTRA_ROOT")) {
        m_hadPrevious = true;
        m_previous = prev;
    }
    ::setenv("VELTRA_ROOT", m_path.c_str(), 1);
    for (const char* d : {"/etc/veltra", "/var/run/veltra", "/var/log/veltra", "/var/lib", "/usr/local/share",
                          "/private/var/veltra/qpath", "/private/var/run"})
        Poco::File(m_path + d).createDirectories();
}

TempRoot::~TempRoot()
{
    if (m_hadPrevious)
        ::setenv("VELTRA_ROOT", m_previous.c_str(), 1);
    else
        ::unsetenv("VELTRA_ROOT");
    // A destructor must not throw, so a folder that cannot be removed is left behind.
    try {
        Poco::File(m_path).remove(true);
    } catch (...) {
    }
}

void TempRoot::writeFile(const std::string& absolutePath, const std::string& content) const
{
    // The two parts are simply joined, so the given path has to start with a slash.
    Poco::Path p(m_path + absolutePath);
    Poco::File(p.parent()).createDirectories();
    Poco::FileOutputStream out(p.toString(), std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TempRoot::readFile(const std::string& absolutePath) const
{
    Poco::FileInputStream in(m_path + absolutePath, std::ios::binary);
    std::string s;
    Poco::StreamCopier::copyToString(in, s);
    return s;
}

TempDir::TempDir() : m_path(makeTempFolder()) {}

TempDir::~TempDir()
{
    try {
        Poco::File(m_path).remove(true);
    } catch (...) {
    }
}

std::string EicarString()
{
    // Kept in two halves so that no source file holds the whole test string.
    std::string a = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$";
    // 28 characters above, the escaped backslash counting as one, and 40 here give 68.
    std::string b = "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    return a + b;
}

} // namespace VeltraTesting
