// The real vlavclientc against the real vlavserver under a temporary installation root, run
// as root and as an ordinary user (uid 65534): what it says, and how it ends, when a path
// names nothing or nothing the user may open.
#include "vlavscantest/ScanServerTest.h"

#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing::HasSubstr;

constexpr uid_t Nobody = 65534;

struct ProgramRun {
    int code = -1; // -1: did not end by itself within the limit
    std::string out;
    std::string err;
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ScanClientEndToEnd : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        // An ordinary user reaches the socket, the profile file and the files to scan.
        ::chmod(root.path().c_str(), 0755);
        ::chmod(output.path().c_str(), 0777);
    }

    ProgramRun Run(const std::vector<std::string>& args, uid_t uid) const
    {
        const std::string outFile = output / "out", errFile = output / "err";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
                ::_exit(121);
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(120);
            std::string program = VLAVCLIENTC_PROGRAM;
            std::vector<std::string> copies = args;
            std::vector<char*> argv{program.data()};
            for (auto& arg : copies)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(122);
        }
        ProgramRun outcome;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (pid > 0 && WIFEXITED(status))
            outcome.code = WEXITSTATUS(status);
        outcome.out = ReadWhole(outFile);
        outcome.err = ReadWhole(errFile);
        return outcome;
    }

    VeltraTesting::TempDir output;
};

TEST_F(ScanClientEndToEnd, APathThatNamesNothingIsNoCleanResult)
{
    const std::string eicar = write("locked/eicar.com", VeltraTesting::EicarString());
    const std::string locked = data + "/locked";
    ASSERT_EQ(::chmod(locked.c_str(), 0700), 0); // root's alone
    const std::string clean = write("open/clean.txt", "clean");
    const std::string missing = data + "/no/such/file";
    const struct {
        std::vector<std::string> args;
        uid_t uid;
        int code;
        std::string out; // a part of the output
        std::string err; // a part of the error output
    } cases[] = {
        {{missing}, 0, 66, "", "cannot scan " + missing + ": No such file or directory\n"},
        {{"-s", missing}, Nobody, 66, "0 Files scanned.\n0 Viruses found.\n1 Errors.\n",
         "cannot scan " + missing + ": No such file or directory\n"},
        {{data + "/open/*.none"}, Nobody, 66, "", "cannot scan " + data + "/open/*.none: No such file or directory\n"},
        {{"scan:" + missing}, Nobody, 66, "", "cannot scan " + missing + ": No such file or directory\n"},
        // Below a folder the user may not search: not there, for him.
        {{eicar}, Nobody, 66, "", "cannot scan " + eicar + ": Permission denied\n"},
        // A folder he may not read cannot be walked: the run fails.
        {{locked}, Nobody, 70, "", ""},
        // What can be scanned ends with 0, whatever it found.
        {{"-s", locked}, 0, 0, "1 Files scanned.\n1 Viruses found.\n0 Errors.\n", ""},
        {{"-s", clean}, Nobody, 0, "1 Files scanned.\n0 Viruses found.\n0 Errors.\n", ""},
    };
    for (const auto& c : cases) {
        const ProgramRun outcome = Run(c.args, c.uid);
        const std::string name = testing::PrintToString(c.args) + " as " + std::to_string(c.uid);
        EXPECT_EQ(outcome.code, c.code) << name << "\n" << outcome.out << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr(c.out)) << name;
        EXPECT_THAT(outcome.err, HasSubstr(c.err)) << name;
        if (c.code == 0) {
            EXPECT_EQ(outcome.err.find("cannot scan"), std::string::npos) << name;
        }
    }
}

} // namespace
