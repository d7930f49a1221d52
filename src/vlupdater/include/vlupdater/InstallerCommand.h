#pragma once
// The command that installs a package with the system installer: run directly by root
// ("installer -pkg <package> -target /"), and for any other user through an AppleScript
// statement ("osascript -e ...") that has the installer run with administrator
// privileges behind the authorisation prompt "Updating <package id>", target
// "/Applications". The programs are looked up on the search path.
#include <string>
#include <vector>

namespace VlUpdater {

class InstallerCommand {
public:
    // The program path the AppleScript statement names on macOS.
    static const std::string SystemInstaller; // "/usr/sbin/installer"

    static std::vector<std::string> ForRoot(const std::string& packagePath);
    static std::vector<std::string> ForUser(const std::string& packagePath, const std::string& packageId);

    // `text` as one word for a POSIX shell: in single quotes, a single quote as '\''.
    static std::string ShellQuoted(const std::string& text);
    // `text` as an AppleScript string literal: in double quotes, backslash and double
    // quote escaped with a backslash.
    static std::string AppleScriptString(const std::string& text);
};

} // namespace VlUpdater
