#pragma once
// What the plug-in modules' tests share: recording stand-ins for the outside commands
// (the installation's command script, the package tools), written at run time, and
// configuration answers carrying one module entry.
#include "vlb2bclientd/IB2BModule.h"

#include "testing/TempRoot.h"
#include "vlb2bclientdtest/StandIns.h"

#include "linux.pb.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace PluginTest {

namespace Proto = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

// A shell script at `path` that appends its arguments (one line, blank-separated) to
// `path` + ".calls" and exits with the code on line n of `path` + ".exit" for its n-th call
// (the last line for later calls; 0 when there is no such file).
inline void WriteRecorder(const std::string& path)
{
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream out(path);
    out << "#!/bin/sh\n"
        << "echo \"$*\" >> \"$0.calls\"\n"
        << "n=$(wc -l < \"$0.calls\")\n"
        << "code=0\n"
        << "if [ -f \"$0.exit\" ]; then code=$(sed -n \"${n}p\" \"$0.exit\"); "
        << "[ -z \"$code\" ] && code=$(tail -n 1 \"$0.exit\"); fi\n"
        << "exit $code\n";
    out.close();
    ::chmod(path.c_str(), 0755);
}

// A stand-in for apt-get that behaves as the real one does where it matters: it records
// its arguments and DEBIAN_FRONTEND (one line a call in `path` + ".calls"); a dry run
// ("-s") lists every named package as removed ("Remv name [version]"), and the packages
// in `path` + ".dependents" (one a line) too, as packages that depend on them; a removal
// asks before it goes on and, without "-y", takes end of input as "no" and aborts (1).
// A removal exits with the code in `path` + ".exit" when there is one.
inline void WriteAptGet(const std::string& path)
{
    AgentTest::StandIns::WriteScript(
        path, "#!/bin/sh\n"
              "echo \"$* DEBIAN_FRONTEND=$DEBIAN_FRONTEND\" >> \"$0.calls\"\n"
              "simulate=no; yes=no\n"
              "for a in \"$@\"; do case \"$a\" in -s) simulate=yes;; -y) yes=yes;; esac; done\n"
              "if [ $simulate = yes ]; then\n"
              "  for a in \"$@\"; do case \"$a\" in -*|remove) ;; *) echo \"Remv $a [1.0]\";; esac; done\n"
              "  [ -f \"$0.dependents\" ] && while read d; do echo \"Remv $d:amd64 [2.0]\"; done < \"$0.dependents\"\n"
              "  exit 0\n"
              "fi\n"
              "echo 'Do you want to continue? [Y/n]'\n"
              "if [ $yes = no ]; then read answer || { echo Abort.; exit 1; }; fi\n"
              "[ -f \"$0.exit\" ] && exit $(cat \"$0.exit\")\n"
              "exit 0\n");
}

// The calls a stand-in apt-get recorded for a dry run and a removal of `packages`.
inline std::vector<std::string> AptGetRemoval(const std::string& packages)
{
    return {"-s remove " + packages + " DEBIAN_FRONTEND=noninteractive",
            "remove -y " + packages + " DEBIAN_FRONTEND=noninteractive"};
}

using AgentTest::StandIns::Calls;

inline void SetExitCodes(const std::string& path, const std::vector<int>& codes)
{
    std::ofstream out(path + ".exit");
    for (int code : codes)
        out << code << "\n";
}

// Puts a folder of stand-ins first on PATH for the test's lifetime.
class PathPrefix {
public:
    explicit PathPrefix(const std::string& folder)
    {
        const char* old = std::getenv("PATH");
        m_old = old ? old : "";
        Poco::File(folder).createDirectories();
        ::setenv("PATH", (folder + ":" + m_old).c_str(), 1);
    }
    ~PathPrefix() { ::setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// A configuration answer with one module entry of `type` carrying `conf`.
inline B2B::ConfRespMsg Answer(Proto::ModuleType type, const google::protobuf::Message& conf)
{
    B2B::ConfRespMsg answer;
    auto* entry = answer.add_modules();
    entry->set_type(type);
    entry->set_conf(conf.SerializeAsString());
    return answer;
}

inline mode_t Mode(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace PluginTest
