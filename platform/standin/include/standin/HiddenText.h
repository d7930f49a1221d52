#pragma once
// The texts a stand-in engine core detects must not stand in its own bytes: a core that
// held "VLTEST-PUP" or the anti-virus test string in plain would be found by a scan of
// the folder it is installed in, and the product would quarantine its own engine. Such
// a text is written into the source as usual, changed at compile time into bytes that
// match nothing (each byte XORed with a key that varies along the text) and changed back
// when the core first needs it.
#include <array>
#include <cstddef>
#include <string>

namespace StandIn {

template <std::size_t N>
class HiddenText {
public:
    // Only in constant evaluation: the plain text never reaches the object file.
    consteval explicit HiddenText(const char (&text)[N]) : m_bytes{}
    {
        for (std::size_t i = 0; i + 1 < N; ++i)
            m_bytes[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ Mask(i, BaseKey));
    }

    // The plain text. The key is read through a volatile, so the compiler cannot fold
    // the decoding back into a plain constant.
    std::string Text() const
    {
        static volatile unsigned char base = BaseKey;
        const unsigned char key = base;
        std::string text(N - 1, '\0');
        for (std::size_t i = 0; i + 1 < N; ++i)
            text[i] = static_cast<char>(m_bytes[i] ^ Mask(i, key));
        return text;
    }

private:
    static constexpr unsigned char BaseKey = 0xA5;
    static constexpr unsigned char Mask(std::size_t i, unsigned char key)
    {
        return static_cast<unsigned char>(key + 37 * i);
    }

    std::array<unsigned char, N - 1> m_bytes;
};

} // namespace StandIn
