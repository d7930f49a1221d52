#pragma once
// Recording stand-ins for outside commands: each fake prints a fixed text,
// appends its arguments as one line to "<name>.calls" and exits with a fixed
// status. The fakes' folder is put first on PATH for the object's lifetime.
#include "testing/TempRoot.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>

#include <cstdlib>
#include <iterator>
#include <string>

namespace VeltraTests {

class FakeCommands {
public:
    FakeCommands()
    {
        const char* path = std::getenv("PATH");
        m_hadPath = path != nullptr;
        m_previousPath = path ? path : "";
        ::setenv("PATH", (m_dir.path() + (m_hadPath ? ":" + m_previousPath : std::string())).c_str(), 1);
    }
    ~FakeCommands()
    {
        if (m_hadPath)
            ::setenv("PATH", m_previousPath.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    FakeCommands(const FakeCommands&) = delete;
    FakeCommands& operator=(const FakeCommands&) = delete;

    void add(const std::string& name, const std::string& output, int exitStatus = 0) const
    {
        write(name + ".out", output);
        const std::string script = "#!/bin/sh\n"
                                   "printf '%s\\n' \"$*\" >> '" + (m_dir / name) + ".calls'\n"
                                   "cat '" + (m_dir / name) + ".out'\n"
                                   "exit " + std::to_string(exitStatus) + "\n";
        write(name, script);
    }

    // The argument lines of every run so far.
    std::string calls(const std::string& name) const
    {
        if (!Poco::File(m_dir / (name + ".calls")).exists())
            return {};
        Poco::FileInputStream in(m_dir / (name + ".calls"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // Written beside and renamed into place: a fake that runs while the test changes it
    // (a watcher's thread calls it at any moment) reads the old text or the new one whole.
    void write(const std::string& name, const std::string& content) const
    {
        const std::string staged = m_dir / (name + ".new");
        {
            Poco::FileOutputStream out(staged, std::ios::binary | std::ios::trunc);
            out << content;
        }
        Poco::File(staged).setExecutable(true); // the fakes run; their texts need not, and may
        Poco::File(staged).renameTo(m_dir / name);
    }

    VeltraTesting::TempDir m_dir;
    std::string m_previousPath;
    bool m_hadPath = false;
};

} // namespace VeltraTests
