/*
 * Writes shell scripts that take the place of pkgutil, installer and osascript, and reads back
 * what they did. Scripts and class share no memory, only files: a receipt for each package id
 * holding its version, a log of calls for each tool, and numbered copies of the installed
 * packages. The installer script reads the lines written by StandInPackage and turns them into
 * receipts, which pkgutil and installedVersion read. The tools are found only while
 * pathWithTools() is the PATH. ManifestFor writes manifests that match the running machine.
 */
#include "StandInTools.h"

#include <Poco/Environment.h>
#include <Poco/String.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace VlUpdaterTesting {

namespace {

std::string xmlEscape(const std::string& text)
{
    // Built anew character by character, so the ampersand of an inserted entity is not escaped a
    // second time.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Kept as they are: a parser turns a raw line break in an attribute into a blank.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c;
        }
    }
    return out;
}

// Appends one call record: the caller's uid, one "arg=" line per argument, whether the
// credential hand-over variable reached the tool, and "end".
std::string recorder(const std::string& log)
{
    // The braces gather the whole record into one append to the log. The +x form asks whether the
    // variable is set at all, so an empty value is reported too. The log path stands in single
    // quotes and must not contain one.
    return "{ printf 'uid=%s\\n' \"$(id -u)\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; "
           "if [ -n \"${VELTRA_CREDENTIALS+x}\" ]; then echo credentials=yes; fi; echo end; } >> '" +
           log + "'\n";
}

} // namespace

StandInTools::StandInTools(const std::string& folder)
    : m_folder(folder), m_bin(folder + "/standin-bin"), m_receipts(folder + "/receipts"),
      m_records(folder + "/records")
{
    for (const auto& dir : {m_bin, m_receipts, m_records}) {
        std::filesystem::create_directories(dir);
        // Open to everyone, so that a tool run under another uid can still write its records and
        // receipts.
        std::filesystem::permissions(dir, std::filesystem::perms::all);
    }
    // Fails with status 1 for a package without a receipt, and otherwise prints the version in the
    // form of the real tool.
    writeScript("pkgutil", recorder(m_records + "/pkgutil.log") +
                               "[ \"$1\" = --pkg-info ] && [ -f '" + m_receipts +
                               "'/\"$2\" ] || { echo \"No receipt for '$2' found at '/'.\" >&2; exit 1; }\n"
                               "printf 'package-id: %s\\nversion: %s\\nvolume: /\\nlocation: /\\n' \"$2\" \"$(cat '" +
                               m_receipts + "'/\"$2\")\"\n");
    // The call is recorded before the failure marker is looked at, so failed calls are in the log
    // too. The number of copies already present names the next one: installed.0, then installed.1.
    // The closing echo makes the status 0 whatever the loop ended with.
    writeScript("installer", recorder(m_records + "/installer.log") + "[ -f '" + m_folder +
                                 "/installer.fails' ] && exit 1\n"
                                 "[ \"$1\" = -pkg ] || exit 2\n"
                                 "n=$(ls '" + m_records + "' | grep -c '^installed\\.')\n"
                                 "cp \"$2\" '" + m_records + "'/installed.$n || exit 3\n"
                                 "while read -r id version; do [ -n \"$id\" ] && printf '%s' \"$version\" > '" +
                                 m_receipts + "'/\"$id\"; done < \"$2\"\n"
                                 "echo 'installer: The install was successful.'\n");
    // Records the call and succeeds, but does not run the command it is given.
    writeScript("osascript", recorder(m_records + "/osascript.log"));
}

void StandInTools::writeScript(const std::string& name, const std::string& body) const
{
    const std::string path = m_bin + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the script is complete before
    // it is made executable.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

std::string StandInTools::pathWithTools() const
{
    return m_bin + ":" + Poco::Environment::get("PATH", "/usr/bin:/bin");
}

void StandInTools::setInstalled(const std::string& packageId, const std::string& version) const
{
    std::ofstream(m_receipts + "/" + packageId) << version;
}

std::string StandInTools::installedVersion(const std::string& packageId) const
{
    // Empty for a package that has no receipt, as a missing file reads as empty.
    return ReadWholeFile(m_receipts + "/" + packageId);
}

void StandInTools::failInstaller() const
{
    // Only the existence of the file counts. Nothing here removes it, so each later run of the
    // installer fails.
    std::ofstream(m_folder + "/installer.fails") << "1";
}

std::vector<StandInTools::Call> StandInTools::calls(const std::string& tool) const
{
    std::vector<Call> result;
    // A tool that was never called has no log, which gives an empty list.
    std::istringstream in(ReadWholeFile(m_records + "/" + tool + ".log"));
    Call call;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "end") {
            // A call is added only when its "end" is reached, so a record cut short is left out.
            result.push_back(call);
            call = Call();
        } else if (line.rfind("uid=", 0) == 0) {
            call.uid = line.substr(4);
        } else if (line.rfind("arg=", 0) == 0) {
            call.arguments.push_back(line.substr(4));
        } else if (line == "credentials=yes") {
            call.credentialsInEnvironment = true;
        } else if (!call.arguments.empty()) {
            call.arguments.back() += "\n" + line; // an argument with a line break
        }
    }
    return result;
}

std::vector<std::string> StandInTools::installedFiles() const
{
    std::vector<std::string> files;
    // The copies are numbered from 0 without gaps, so the first number missing is the end.
    for (int n = 0; std::filesystem::exists(m_records + "/installed." + std::to_string(n)); ++n)
        files.push_back(ReadWholeFile(m_records + "/installed." + std::to_string(n)));
    return files;
}

std::string StandInPackage(const std::string& packageId, const std::string& version)
{
    // The line break at the end is needed: the shell's read reports failure on a last line without
    // one, and the installer would skip the package.
    return packageId + " " + version + "\n";
}

std::string ManifestFor(const std::vector<ManifestPackage>& packages, bool otherPlatform)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n";
    // A decoy with the same ids and checksums but version 999: code that ignored the system's name
    // would take it as the newest.
    if (otherPlatform) {
        xml += "  <manifest os=\"Windows\" arch=\"" + xmlEscape(Poco::Environment::osArchitecture()) +
               "\" os_min=\"1.0\">\n";
        for (const auto& p : packages)
            xml += "    <package filename=\"other-" + xmlEscape(p.filename) + "\" package_id=\"" +
                   xmlEscape(p.packageId) + "\" sha256=\"" + xmlEscape(p.sha256) + "\" version=\"999\"/>\n";
        xml += "  </manifest>\n";
    }
    xml += "  <manifest os=\"" + xmlEscape(Poco::Environment::osName()) + "\" arch=\"" +
           xmlEscape(Poco::Environment::osArchitecture()) + "\" os_min=\"1.0\">\n";
    for (const auto& p : packages)
        xml += "    <package filename=\"" + xmlEscape(p.filename) + "\" package_id=\"" + xmlEscape(p.packageId) +
               "\" sha256=\"" + xmlEscape(p.sha256) + "\" version=\"" + xmlEscape(p.version) + "\"/>\n";
    xml += "  </manifest>\n</updates>\n";
    return xml;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A missing or empty file puts nothing into the stream, so both give an empty string and no
    // error.
    s << in.rdbuf();
    return s.str();
}

} // namespace VlUpdaterTesting
