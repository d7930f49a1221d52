#pragma once
// A file written beside its final place and renamed over it only when complete, so that a
// reader never sees half of it: "<folder>/.<name>.XXXXXX", created exclusively, removed
// again unless committed.
#include <fstream>
#include <string>

namespace VELTRA {

class StagedFile {
public:
    // Throws Poco::CreateFileException when the staging file cannot be created.
    explicit StagedFile(const std::string& finalPath);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& finalPath() const { return m_finalPath; }
    std::ofstream& stream() { return m_stream; }

    // Flushes, closes and syncs the staged file; Poco::WriteFileException on failure.
    void close();
    // close(), then renames it over the final path (mode 0644) and syncs the folder.
    void commit();
    // Removes the staged file (also done by the destructor unless committed).
    void discard();

private:
    std::string m_finalPath;
    std::string m_path;
    std::ofstream m_stream;
    bool m_closed = false;
    bool m_done = false;
};

} // namespace VELTRA
