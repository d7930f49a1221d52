#pragma once
// Answers Exclusion::IsExcluded for many paths against one set of exclusions, without
// asking the file system about exclusions that cannot cover the path. An exclusion covers
// a path only when, as text, it is the path itself or one of the folders above it (or
// "/"); only those few are handed to Exclusion::IsExcluded, which then decides as always
// (an entry counts only while it exists). A walk that meets no excluded folder thus
// costs no look-up per file at all.
#include <set>
#include <string>
#include <vector>

namespace VELTRA {

class ExclusionFilter {
public:
    explicit ExclusionFilter(const std::set<std::string>& excluded);

    bool IsExcluded(const std::string& path) const;

private:
    struct Entry {
        std::string text;     // as given
        std::string absolute; // made absolute the way Exclusion does, without trailing "/"
    };
    std::set<std::string> m_excluded;
    std::vector<Entry> m_entries;
};

} // namespace VELTRA
