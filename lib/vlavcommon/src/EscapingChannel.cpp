#include "vlavcommon/EscapingChannel.h"

#include "vlavcommon/LogText.h"

namespace Veltra {

namespace {

// The part of `text` whose escaped form fits `budget` bytes: whole escapes and whole
// UTF-8 characters only, so the kept text never ends in half of either.
std::size_t BytesThatFit(const std::string& text, std::size_t budget)
{
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (lead >= 0xc0) {
            length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
            std::size_t i = 1;
            while (i < length && at + i < text.size() && (static_cast<unsigned char>(text[at + i]) & 0xc0) == 0x80)
                ++i;
            length = i; // a broken sequence counts only what belongs to it
        }
        const std::size_t shown = VELTRA::LogText::Escape(text.substr(at, length), VELTRA::LogText::Whole).size();
        if (used + shown > budget)
            break;
        used += shown;
        at += length;
    }
    return at;
}

} // namespace

std::string EscapingChannel::Shown(const std::string& text)
{
    // Escaping writes at most four bytes for one, so a text of up to a quarter of the
    // bound always fits whole.
    if (text.size() * 4 <= MaxTextBytes)
        return VELTRA::LogText::Escape(text, VELTRA::LogText::Whole);
    const std::size_t kept = BytesThatFit(text, MaxTextBytes);
    std::string shown = VELTRA::LogText::Escape(text.substr(0, kept), VELTRA::LogText::Whole);
    if (kept < text.size())
        shown += "\xe2\x80\xa6[" + std::to_string(text.size() - kept) + " bytes cut]";
    return shown;
}

EscapingChannel::EscapingChannel(Poco::Channel::Ptr next) : m_next(std::move(next)) {}

EscapingChannel::~EscapingChannel() = default;

Poco::Channel::Ptr EscapingChannel::Next() const { return m_next; }

void EscapingChannel::log(const Poco::Message& message)
{
    const std::string& text = message.getText();
    if (text.size() <= MaxTextBytes && VELTRA::LogText::Plain(text))
        m_next->log(message);
    else
        m_next->log(Poco::Message(message, Shown(text)));
}

void EscapingChannel::open() { m_next->open(); }

void EscapingChannel::close() { m_next->close(); }

} // namespace Veltra
