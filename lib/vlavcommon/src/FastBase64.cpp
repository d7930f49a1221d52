#include "vlavcommon/FastBase64.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>

#include <sstream>

namespace VELTRA {

std::string FastBase64::Encode(const std::string& bytes)
{
    try {
        std::ostringstream out;
        Poco::Base64Encoder encoder(out);
        encoder.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        encoder.close();
        if (!out)
            return {};
        return out.str();
    } catch (...) {
        return {};
    }
}

std::string FastBase64::Decode(const std::string& text)
{
    // Groups are four characters; the decoder itself lets a lone character at
    // the end pass silently, which would hand back a part of the text.
    size_t significant = 0;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            ++significant;
    if (significant % 4 != 0)
        return {};
    try {
        std::istringstream in(text);
        Poco::Base64Decoder decoder(in);
        std::string result;
        char buffer[4096];
        while (decoder.read(buffer, sizeof buffer) || decoder.gcount() > 0)
            result.append(buffer, static_cast<size_t>(decoder.gcount()));
        // The decoder reports a malformed group by failing the stream.
        if (decoder.bad())
            return {};
        return result;
    } catch (...) {
        return {};
    }
}

} // namespace VELTRA
