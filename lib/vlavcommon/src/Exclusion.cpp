#include "vlavcommon/Exclusion.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

namespace {

std::string Absolute(const std::string& path)
{
    Poco::Path p(path);
    p.makeAbsolute(Poco::Path("/"));
    return p.toString();
}

} // namespace

bool Exclusion::IsExcluded(const std::string& path, const std::set<std::string>& excluded)
{
    try {
        const std::string target = Absolute(path);
        for (const std::string& entry : excluded) {
            if (entry.empty())
                continue;
            std::string absolute = Absolute(entry);
            Poco::File file(absolute);
            if (!file.exists())
                continue;
            if (file.isFile()) {
                if (target == absolute)
                    return true;
            } else if (file.isDirectory()) {
                // A folder written with a trailing "/" names the same folder. The root
                // folder "/" is the one folder whose path already ends in "/": it
                // excludes only "/" itself, never every path of the machine.
                while (absolute.size() > 1 && absolute.back() == '/')
                    absolute.pop_back();
                if (target == absolute)
                    return true;
                if (absolute != "/" && target.compare(0, absolute.size() + 1, absolute + "/") == 0)
                    return true;
            }
        }
    } catch (const Poco::Exception&) {
        // A path POCO cannot take apart is not excluded.
    }
    return false;
}
