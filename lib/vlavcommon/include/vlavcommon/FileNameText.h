#pragma once
// A file name is bytes: Linux takes any byte but "/" and NUL in a name, and a user may
// create one that is no text at all. Where a name has to be text (a report row, which the
// GUI, the tray and the management server read, or a JSON string) it is shown: a name that
// is UTF-8 and holds no TAB (the separator of report lines) as it is, any other in an
// escaped form. The name itself, not its shown form, is what a file action opens.
#include <cstddef>
#include <string>

namespace VELTRA {

class FileNameText {
public:
    // True when the bytes are well-formed UTF-8: no stray continuation byte, no overlong
    // form, no surrogate, nothing above U+10FFFF.
    static bool IsUtf8(const std::string& bytes);

    // The length of the well-formed UTF-8 sequence that starts at `at`; 0 when none does.
    static std::size_t SequenceAt(const std::string& bytes, std::size_t at);

    // The name as it is when it is UTF-8 without a TAB; otherwise LogText::Escape's form
    // ("\\", "\t", "\n", "\r", "\xHH" for other control characters) with every byte that
    // is not part of well-formed UTF-8 as "\xHH" too.
    static std::string Shown(const std::string& name);
};

} // namespace VELTRA
