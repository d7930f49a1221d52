#pragma once
// The XML form of one scan result line that the command-line clients print: an "object"
// element with the file name, the state (only when there is no finding), one "result"
// element per finding (engine, object name, detection), and the MD5 sum and time stamp
// when the line carries them. Names in the line are text: markup in them is escaped.
#include <string>

namespace VELTRA {

struct ScanResultXml {
    // The document for `path` and its result line; empty for an empty line.
    // `stateElement` names the element of the state; `writerOptions` are those of the XML
    // library's DOM writer (declaration, pretty printing).
    static std::string Document(const std::string& path, const std::string& resultLine,
                                const std::string& stateElement, int writerOptions);
};

} // namespace VELTRA
