/*
 * Hands named secrets to a child process as the text of one environment variable. Encode writes
 * one "name=base64" line per value, Decode reads such lines back, and Take does so in the child,
 * then wipes and removes the variable, so a second call finds nothing.
 */
#include "vlavcommon/ChildCredentials.h"

#include "vlavcommon/FastBase64.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace VELTRA {

const char* const ChildCredentials::VariableName = "VELTRA_CREDENTIALS";

namespace {

// A line break ends an entry, so any the encoder puts into long output must go.
std::string withoutLineBreaks(std::string text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            result += c;
    return result;
}

} // namespace

std::string ChildCredentials::Encode(const Values& values)
{
    std::string text;
    for (const auto& [name, value] : values) {
        // '=' ends the name and a line break ends the entry, so neither may occur in a name.
        if (name.empty() || name.find_first_of("=\r\n") != std::string::npos)
            throw std::invalid_argument("credential name \"" + name + "\" cannot be handed over");
        if (value.empty())
            continue;
        text += name + "=" + withoutLineBreaks(FastBase64::Encode(value)) + "\n";
    }
    return text;
}

ChildCredentials::Values ChildCredentials::Decode(const std::string& text)
{
    Values values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The first '=' splits, which keeps base64 padding: "user=YQ==" gives "user" and "a".
        // Lines without a name or without '=' are skipped.
        const auto equals = line.find('=');
        if (equals == 0 || equals == std::string::npos)
            continue;
        const std::string encoded = line.substr(equals + 1);
        const std::string value = FastBase64::Decode(encoded);
        if (value.empty())
            continue;
        values[line.substr(0, equals)] = value;
    }
    return values;
}

ChildCredentials::Values ChildCredentials::Take()
{
    char* text = std::getenv(VariableName);
    if (!text)
        return {};
    // Decoding must come first: text points into the environment itself, which is zeroed next.
    const Values values = Decode(text);
    // The original text stays in the process's memory (and in /proc/<pid>/environ)
    // unless it is overwritten; removing the variable only hides it from children.
    std::memset(text, 0, std::strlen(text));
    ::unsetenv(VariableName);
    return values;
}

} // namespace VELTRA
