/*
 * Turns a tab-separated text file into a map from executable path to signing facts, and copies
 * those facts into process records. Loading checks the file's owner and mode first, then hands its
 * whole text to the parser, which drops bad lines one by one and keeps the rest. Lookup is by
 * exact path string. The same ownership rule is applied twice: to the table file when it is
 * loaded, and to the executable's stat record each time facts are applied.
 */
#include "endpointsecurity/CodeSigningTable.h"

#include <Poco/FileStream.h>
#include <Poco/Logger.h>
#include <Poco/NumberParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/StringTokenizer.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

namespace VELTRA {
namespace ESPort {

namespace {

Poco::Logger& Log()
{
    return Poco::Logger::get("endpointsecurity.CodeSigningTable");
}

// Owned by root and writable by nobody else.
bool OnlyRootMayChange(const struct stat& st)
{
    // The group bit counts even when the group is root's: mode 0644 passes, 0664 does not.
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Keeps empty fields, so positions stay fixed: "/a<tab>x<tab><tab><tab>platform" gives five
// fields, the third and fourth empty. An empty line gives one empty field, so the result always
// has a first element.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

CodeSigningTable CodeSigningTable::Parse(const std::string& text)
{
    CodeSigningTable table;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the newline; a carriage return left behind would stick to the last
        // field and make "platform" fail its comparison.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto fields = SplitTabs(line);
        Entry entry;
        bool good = fields.size() >= 3 && fields.size() <= 5 && !fields[0].empty() && fields[0][0] == '/';
        // An empty flags field keeps the default 0x1, which lets a line name "platform" without
        // giving flags.
        if (good && fields.size() >= 4 && !fields[3].empty()) {
            unsigned value = 0;
            const std::string& word = fields[3];
            good = word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0
                       ? Poco::NumberParser::tryParseHex(word.substr(2), value) && word.size() > 2
                       : Poco::NumberParser::tryParseUnsigned(word, value);
            // May store a value from a failed parse; the entry is then dropped below.
            entry.flags = value;
        }
        if (good && fields.size() == 5) {
            good = fields[4] == "platform" || fields[4].empty();
            entry.platformBinary = fields[4] == "platform";
        }
        if (!good) {
            Log().warning("Skipping malformed line %d of the code-signing table", number);
            continue;
        }
        entry.signingId = fields[1];
        entry.teamId = fields[2];
        // A later line for the same path replaces the earlier one.
        table.m_entries[fields[0]] = entry;
    }
    return table;
}

CodeSigningTable CodeSigningTable::Load(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // A missing file is an ordinary case and is not logged.
        if (!path.empty() && errno != ENOENT)
            Log().error("Cannot read the code-signing table %s: %s", path, std::string(std::strerror(errno)));
        return {};
    }
    if (!S_ISREG(st.st_mode) || !OnlyRootMayChange(st)) {
        Log().error("Ignoring the code-signing table %s: it must be a file owned by root and writable by nobody else",
                    path);
        return {};
    }
    try {
        Poco::FileInputStream in(path);
        std::string text;
        Poco::StreamCopier::copyToString(in, text);
        return Parse(text);
    } catch (const Poco::Exception& e) {
        Log().error("Cannot read the code-signing table %s: %s", path, e.displayText());
        return {};
    }
}

void CodeSigningTable::Apply(ProcessInfo& process) const
{
    // Without an executable or a matching entry the record keeps the values it came with.
    if (!process.executable)
        return;
    auto it = m_entries.find(process.executable->path);
    if (it == m_entries.end())
        return;
    const Entry& entry = it->second;
    process.signingId = entry.signingId;
    process.teamId = entry.teamId;
    // Must come before the ownership test, which clears only the valid bit: 0x3 becomes 0x2.
    process.codeSigningFlags = entry.flags;
    process.isPlatformBinary = entry.platformBinary;
    // A program that somebody other than root may replace is not the program the
    // table vouches for.
    if (!OnlyRootMayChange(process.executable->stat))
        process.codeSigningFlags &= ~ValidFlag;
}

} // namespace ESPort
} // namespace VELTRA
