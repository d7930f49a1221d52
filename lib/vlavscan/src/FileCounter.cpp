#include "vlavscan/FileCounter.h"

#include "vlavscan/MacOSDataVolume.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <sys/stat.h>

namespace VELTRA {

namespace {

enum class Kind { Nothing, File, Folder, Other };

// One stat, and an lstat only for what is not a regular file: the counter runs beside
// the scan and should cost it as little as possible.
Kind kindOf(const std::string& path)
{
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return Kind::Nothing; // missing, or a link that leads nowhere
    if (S_ISREG(target.st_mode))
        return Kind::File;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || S_ISLNK(entry.st_mode))
        return Kind::Other;
    return S_ISDIR(target.st_mode) ? Kind::Folder : Kind::Other;
}

} // namespace

const std::string FileCounter::TaskName = "FileCounter";

FileCounter::FileCounter() : Poco::Task(TaskName), m_logger(Poco::Logger::get("AVClient.Scan.FileCounter")) {}

FileCounter::~FileCounter() = default;

bool FileCounter::NeedMacOSCatalinaExcludePathFix()
{
    return MacOSDataVolume::NeedExcludePathFix();
}

void FileCounter::ScanPaths(const std::set<std::string>& paths) { m_scanPaths = paths; }
void FileCounter::ExcludePaths(const std::set<std::string>& paths) { m_excludePaths = paths; }
void FileCounter::AddExcludePath(const std::string& path) { m_excludePaths.insert(path); }

void FileCounter::onDone(unsigned long long&) {}

void FileCounter::runTask()
{
    m_total = 0;
    MacOSDataVolume::AddExclusion(NeedMacOSCatalinaExcludePathFix(), m_scanPaths, m_excludePaths);
    for (const std::string& path : m_scanPaths)
        NumberOfFiles(path);
    onDone(m_total);
}

unsigned FileCounter::NumberOfFiles(const std::string& path)
{
    if (isCancelled())
        return 0;
    switch (kindOf(path)) {
    case Kind::File:
        ++m_total;
        if (m_total % ReportEvery == 0)
            onDone(m_total);
        return 1;
    case Kind::Folder:
        break;
    case Kind::Nothing:
    case Kind::Other:
        return 0;
    }
    if (m_excludePaths.count(path) != 0)
        return 0;
    unsigned sum = 0;
    try {
        for (Poco::DirectoryIterator entry(path), end; entry != end; ++entry)
            sum += NumberOfFiles(entry.path().toString());
    } catch (const Poco::Exception&) {
        // Unreadable, or removed while counted: what was counted stays in the total.
        m_logger.error(Poco::format("Failed to retrieve size for file: %s", path));
        return 0;
    }
    return sum;
}

} // namespace VELTRA
