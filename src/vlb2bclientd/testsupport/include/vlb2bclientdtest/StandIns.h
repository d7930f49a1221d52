#pragma once
// Recording stand-ins for the outside programs
// (systemd-run, pgrep, the install and uninstall scripts) that need nothing from the search
// path, and a search path of the test's own, so that neither the real systemd-run nor the
// real pgrep is ever found.
#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace AgentTest::StandIns {

// A shell script at `path` that appends its arguments (one line) to `path` + ".calls" and
// exits with the number in `path` + ".exit" (0 without one). Shell built-ins only.
inline std::string RecorderText()
{
    return "#!/bin/sh\n"
           "echo \"$*\" >> \"$0.calls\"\n"
           "code=0\n"
           "[ -f \"$0.exit\" ] && read code < \"$0.exit\"\n"
           "exit $code\n";
}

inline void WriteScript(const std::string& path, const std::string& text)
{
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
}

inline void WriteRecorder(const std::string& path) { WriteScript(path, RecorderText()); }

inline void SetExitCode(const std::string& path, int code) { std::ofstream(path + ".exit") << code << "\n"; }

inline std::vector<std::string> Calls(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path + ".calls");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// PATH is exactly `value` for the object's lifetime.
class SearchPath {
public:
    explicit SearchPath(const std::string& value)
    {
        const char* old = std::getenv("PATH");
        m_old = old ? old : "";
        ::setenv("PATH", value.c_str(), 1);
    }
    ~SearchPath() { ::setenv("PATH", m_old.c_str(), 1); }
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;

private:
    std::string m_old;
};

} // namespace AgentTest::StandIns
