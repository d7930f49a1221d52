/*
 * Puts a shell script in the place of a program and steers it through small files in a control
 * folder, which the script reads anew on each run. The setters write or remove those files, so a
 * test can change the behaviour between runs without touching the script. The script first records
 * its call, then sources "on-run", then looks for "signal", "hang", "output" and "exit" in that
 * order, so an earlier one can keep the later ones from being reached. calls() reads the records
 * back.
 */
#include "vlavclientdtest/RecordingTool.h"

#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/FastBase64.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace DaemonTest {

namespace fs = std::filesystem;

RecordingTool::RecordingTool(const std::string& program, const std::string& controlFolder)
    : m_program(program), m_folder(controlFolder)
{
    fs::create_directories(fs::path(program).parent_path());
    fs::create_directories(controlFolder);
    // Single quotes keep spaces and dollar signs in the path literal for the shell; the path
    // itself must hold no single quote.
    const std::string dir = "'" + controlFolder + "'";
    // A call with arguments a and b and no credentials is recorded as "-", tab, "a", tab, "b",
    // tab. The hang loop sleeps in the background and waits, since a shell runs a trap during
    // "wait" but not during a foreground command. The trap is set before "waiting" appears, so
    // whoever sees that file can send TERM; 143 is 128 plus signal 15.
    std::ofstream(program) << "#!/bin/sh\n"
                              "dir=" << dir << "\n"
                              // One line per call, written at once: a tool ended at any
                              // point has recorded its call whole or not at all.
                              "cred=-\n"
                              "if [ -n \"${VELTRA_CREDENTIALS+set}\" ]; then\n"
                              "  cred=$(printf '%s' \"$VELTRA_CREDENTIALS\" | base64 -w0)\n"
                              "fi\n"
                              "args=$(for a in \"$@\"; do printf '%s\\t' \"$a\"; done; printf x)\n"
                              "printf '%s\\t%s\\n' \"$cred\" \"${args%x}\" >> \"$dir/calls\"\n"
                              "[ -f \"$dir/on-run\" ] && . \"$dir/on-run\"\n"
                              "if [ -f \"$dir/signal\" ]; then kill -\"$(cat \"$dir/signal\")\" $$; fi\n"
                              "if [ -f \"$dir/hang\" ]; then\n"
                              "  trap 'touch \"$dir/terminated\"; cat \"$dir/hang\"; exit 143' TERM\n"
                              "  touch \"$dir/waiting\"\n"
                              "  while :; do sleep 0.05 & wait $!; done\n"
                              "fi\n"
                              "[ -f \"$dir/output\" ] && cat \"$dir/output\"\n"
                              "exit \"$(cat \"$dir/exit\" 2>/dev/null || echo 0)\"\n";
    ::chmod(program.c_str(), 0755);
}

void RecordingTool::write(const std::string& name, const std::string& content) const
{
    std::ofstream(m_folder + "/" + name, std::ios::binary) << content;
}

void RecordingTool::remove(const std::string& name) const
{
    std::error_code ignored;
    fs::remove(m_folder + "/" + name, ignored);
}

void RecordingTool::printAndExit(const std::string& output, int exitStatus) const
{
    remove("signal");
    remove("hang");
    write("output", output);
    write("exit", std::to_string(exitStatus));
}

void RecordingTool::killItselfWith(int signal) const
{
    // A signal that does not end the shell would otherwise let the script run on into the hang
    // loop.
    remove("hang");
    write("signal", std::to_string(signal));
}

void RecordingTool::hang(const std::string& onTerm) const
{
    remove("signal");
    // A marker left by an earlier run would make waiting() true before the new run has set its
    // trap.
    remove("waiting");
    write("hang", onTerm);
}

void RecordingTool::onRun(const std::string& body) const { write("on-run", body); }

bool RecordingTool::terminated() const { return fs::exists(m_folder + "/terminated"); }

bool RecordingTool::waiting() const { return fs::exists(m_folder + "/waiting"); }

std::vector<RecordingTool::Call> RecordingTool::calls() const
{
    std::vector<Call> result;
    std::ifstream records(m_folder + "/calls");
    for (std::string line; std::getline(records, line);) {
        // The credentials (base64, or "-" when none were handed over), then each argument
        // followed by a tab.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        Call call;
        const std::string encoded = line.substr(0, tab);
        // Each argument ends with a tab, so the last one yields no extra empty field, while an
        // empty argument between two tabs is kept.
        std::istringstream fields(line.substr(tab + 1));
        for (std::string field; std::getline(fields, field, '\t');)
            call.arguments.push_back(field);
        // "-" is not in the base64 alphabet the script's tool writes, so it cannot be mistaken for
        // credentials; a variable set but empty gives an empty field and still counts as handed
        // over.
        if (encoded != "-") {
            call.credentialsInEnvironment = true;
            for (const auto& [name, value] : VELTRA::ChildCredentials::Decode(VELTRA::FastBase64::Decode(encoded)))
                call.credentials[name] = value;
        }
        result.push_back(call);
    }
    return result;
}

} // namespace DaemonTest
