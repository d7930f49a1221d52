#pragma once
// Decides whether a path falls under the excluded files and folders of a scan.
#include <set>
#include <string>

class Exclusion {
public:
    // Relative paths are taken relative to "/". An entry excludes only while it
    // exists: an existing file excludes exactly its own path, an existing
    // folder its own path and everything below it; "/" excludes only "/". Comparison is byte-exact on
    // the normalised path text (case matters, ".." is resolved as text,
    // symbolic links are not resolved).
    static bool IsExcluded(const std::string& path, const std::set<std::string>& excluded);
};
