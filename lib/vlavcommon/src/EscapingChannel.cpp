#include "vlavcommon/EscapingChannel.h"

#include "vlavcommon/LogText.h"

namespace Veltra {

EscapingChannel::EscapingChannel(Poco::Channel::Ptr next) : m_next(std::move(next)) {}

EscapingChannel::~EscapingChannel() = default;

Poco::Channel::Ptr EscapingChannel::Next() const { return m_next; }

void EscapingChannel::log(const Poco::Message& message)
{
    if (VELTRA::LogText::Plain(message.getText()))
        m_next->log(message);
    else
        m_next->log(Poco::Message(message, VELTRA::LogText::Escape(message.getText(), VELTRA::LogText::Whole)));
}

void EscapingChannel::open() { m_next->open(); }

void EscapingChannel::close() { m_next->close(); }

} // namespace Veltra
