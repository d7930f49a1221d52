#pragma once
// How a program hands credentials to a tool it starts (the client daemon to the update
// tool `vlavupdate` and to the program updater `vlupdater`, the program updater to its
// own restarted copy), so that no user name or password stands on a command line, which
// `ps` shows to every user of the machine.
//
// The credentials travel in the environment variable VELTRA_CREDENTIALS. A process's
// environment is readable only by its own user and root (/proc/<pid>/environ), unlike
// its command line. The value holds one line per credential, "<name>=<Base64 of the
// value>", where <name> is the long name of the command-line option the credential
// replaces ("username", "password", "proxy-username", "proxy-password", ...). A value
// takes the same form it would have on the command line: scrambled with
// VELTRA::UglyCryptor when the tool is also given "--credentials-encrypted" (the form in
// which the settings store them, so a caller hands stored values on untouched).
//
// The tool calls Take() once, early in its start-up and before it starts any program of
// its own: Take() reads the variable, overwrites its text in the process's memory and
// removes it from the environment, so nothing the tool starts inherits it. A credential
// given in the variable replaces the same option given on the command line.
#include <map>
#include <string>

namespace VELTRA {

class ChildCredentials {
public:
    static const char* const VariableName; // "VELTRA_CREDENTIALS"
    // Option name -> value.
    using Values = std::map<std::string, std::string>;

    // The variable's value for `values`. Entries with an empty value are left out (an
    // absent credential is empty anyway); a name must not be empty or hold "=" or a line
    // end (std::invalid_argument).
    static std::string Encode(const Values& values);
    // The credentials of a variable's value. Lines that are not "<name>=<Base64>" are
    // skipped.
    static Values Decode(const std::string& text);

    // Reads, scrubs and removes the variable of this process; empty when it is not set.
    // Not thread-safe (like every change of the environment): call it while the process
    // has one thread.
    static Values Take();
};

} // namespace VELTRA
