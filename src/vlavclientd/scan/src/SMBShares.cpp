/*
 * Maps share names to folders, read from an INI-style Samba configuration, and uses them to turn a
 * path that begins with a share name into an absolute one. The table must be read before paths are
 * built, and nothing here locks it.
 */
#include "vlavclientd/SMBShares.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Util/IniFileConfiguration.h>

#include <vector>

void SMBShares::readFromSMBConf(const std::string& file)
{
    // Cleared first, so shares of an earlier read do not survive a failed one.
    m_shares.clear();
    try {
        Poco::AutoPtr<Poco::Util::IniFileConfiguration> config(new Poco::Util::IniFileConfiguration(file));
        Poco::Util::AbstractConfiguration::Keys sections;
        config->keys(sections);
        for (const std::string& section : sections) {
            const std::string key = section + ".path";
            if (config->has(key))
                m_shares[section] = config->getRawString(key);
        }
    } catch (const Poco::Exception&) {
        // No configuration, or one that cannot be read: relative paths get no share folder.
    }
}

// With "docs" mapped to "/srv/docs", "docs/a/b.txt" becomes "/srv/docs/a/b.txt". An empty path
// becomes "/".
void SMBShares::buildAbsolutePath(Poco::Path& path)
{
    std::vector<std::string> components;
    for (int i = 0; i < path.depth(); ++i)
        components.push_back(path[i]);
    const bool endsInFile = !path.getFileName().empty();
    if (endsInFile)
        components.push_back(path.getFileName());

    Poco::Path result("/");
    if (!components.empty()) {
        // A name the table does not know stays in it with no folder.
        const Poco::Path share(m_shares[components.front()]);
        for (int i = 0; i < share.depth(); ++i)
            result.pushDirectory(share[i]);
        // Without a trailing slash, Poco takes a folder's last part for a file name: "docs" in
        // "/srv/docs".
        if (!share.getFileName().empty())
            result.pushDirectory(share.getFileName());
        // Starts at 1 because the share's folder has replaced component 0.
        for (std::size_t i = 1; i < components.size(); ++i) {
            if (endsInFile && i + 1 == components.size())
                result.setFileName(components[i]);
            else
                result.pushDirectory(components[i]);
        }
    }
    path = result;
}
