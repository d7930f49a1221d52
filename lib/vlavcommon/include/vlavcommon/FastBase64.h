#pragma once
// The Base64 of the whole system: settings texts on the client daemon's command
// socket, job and report files and stored credentials all use it.
#include <string>

namespace VELTRA {

class FastBase64 {
public:
    // Standard alphabet, "=" padding, CR LF after every 72 output characters.
    // Empty text on any failure.
    static std::string Encode(const std::string& bytes);

    // Skips blanks, tabs, CR and LF between characters. A character outside the
    // alphabet or an incomplete final group gives an empty text, never a part.
    static std::string Decode(const std::string& text);
};

} // namespace VELTRA
