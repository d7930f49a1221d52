#pragma once
// Runs the real vlavclient-cli as a child process, as root or as another user, with its
// own home folder, and collects what it printed and its exit code.
#include <string>
#include <vector>

#include <sys/types.h>

namespace CliTest {

struct Outcome {
    int code = -1; // -1: did not end by itself within the limit
    std::string out;
    std::string err;
};

// `home` is the HOME of the run (the user's log folder goes below it) and the folder of
// the captured output; `homeVariable`, when given, is the HOME of the run instead.
Outcome RunCli(const std::vector<std::string>& args, const std::string& home, uid_t uid = 0,
               const std::string& homeVariable = std::string());

} // namespace CliTest
