/*
 * Prepares each usable exclusion once as absolute text, then compares every queried path with
 * those texts. The original spellings of the entries that cover the path go to
 * Exclusion::IsExcluded; when there are none, the answer is false without that call.
 */
#include "vlavscan/ExclusionFilter.h"

#include "vlavcommon/Exclusion.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

namespace VELTRA {

namespace {

// The text form Exclusion compares: relative paths taken relative to "/".
std::string absolute(const std::string& path)
{
    Poco::Path p(path);
    p.makeAbsolute(Poco::Path("/"));
    return p.toString();
}

bool covers(const std::string& folder, const std::string& target)
{
    // "/" needs its own case: for "/a" the test below would look for a slash at index 1 and find
    // 'a'.
    if (folder == "/" || target == folder)
        return true;
    // The slash test keeps "/data" from covering "/database".
    return target.size() > folder.size() && target.compare(0, folder.size(), folder) == 0 &&
           target[folder.size()] == '/';
}

} // namespace

ExclusionFilter::ExclusionFilter(const std::set<std::string>& excluded) : m_excluded(excluded)
{
    for (const std::string& text : excluded) {
        if (text.empty())
            continue;
        try {
            std::string folder = absolute(text);
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            m_entries.push_back({text, folder});
        } catch (const Poco::Exception&) {
            // Exclusion cannot take it apart either: it excludes nothing.
        }
    }
}

bool ExclusionFilter::IsExcluded(const std::string& path) const
{
    if (m_entries.empty())
        return false;
    std::string target;
    try {
        target = absolute(path);
    } catch (const Poco::Exception&) {
        // Without an absolute text nothing can be ruled out, so the full set is passed on.
        return Exclusion::IsExcluded(path, m_excluded);
    }
    std::set<std::string> candidates;
    for (const Entry& entry : m_entries) {
        if (covers(entry.absolute, target))
            candidates.insert(entry.text);
    }
    return !candidates.empty() && Exclusion::IsExcluded(path, candidates);
}

} // namespace VELTRA
