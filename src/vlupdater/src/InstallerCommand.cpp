/*
 * Builds the argument lists that install a package, directly for root or through osascript with an
 * administrator prompt for a user; it runs nothing itself.
 */
#include "vlupdater/InstallerCommand.h"

namespace VlUpdater {

const std::string InstallerCommand::SystemInstaller = "/usr/sbin/installer";

std::string InstallerCommand::ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string InstallerCommand::AppleScriptString(const std::string& text)
{
    std::string literal = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

std::vector<std::string> InstallerCommand::ForRoot(const std::string& packagePath)
{
    return {"installer", "-pkg", packagePath, "-target", "/"};
}

std::vector<std::string> InstallerCommand::ForUser(const std::string& packagePath, const std::string& packageId)
{
    // Quoting is layered, the shell's inside AppleScript's. The path /tmp/it's.pkg first becomes
    // '/tmp/it'\''s.pkg'; AppleScriptString then doubles the backslash, so that the shell still
    // receives a single one.
    const std::string shellCommand = SystemInstaller + " -pkg " + ShellQuoted(packagePath) + " -target /Applications";
    return {"osascript", "-e",
            "do shell script " + AppleScriptString(shellCommand) + " with prompt " +
                AppleScriptString("Updating " + packageId) + " with administrator privileges"};
}

} // namespace VlUpdater
