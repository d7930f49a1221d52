#pragma once
// The shares of the machine's Samba configuration, so that a scan path given relative to
// a share ("public/docs") becomes an absolute path below the share's folder.
#include <Poco/Path.h>

#include <map>
#include <string>

class SMBShares {
public:
    // Fills the table from an ini-style Samba configuration: every section with a "path"
    // key is a share. A missing or unreadable file ends the reading; what was read stays.
    void readFromSMBConf(const std::string& file);
    // Replaces a relative path by "/", the share folder of its first component (nothing
    // for a name that is no share) and its remaining components.
    void buildAbsolutePath(Poco::Path& path);

    const std::map<std::string, std::string>& shares() const { return m_shares; }

private:
    std::map<std::string, std::string> m_shares;
};
