#pragma once
// What a logger writes to once a program's logging is set up: the message with the
// control characters of its text written as visible escapes (LogText::Escape, whole),
// handed on to the channel the configuration gave that logger. It sits in front of
// whatever channels and formatters the configuration names, so no text a peer sent, no
// file name and no job id can start a log line of its own or reach a terminal as a
// control sequence, whichever call site logged it. A message whose text, escaped, is
// longer than MaxTextBytes keeps what fits and ends in "…[N bytes cut]" (N of its own
// bytes left out), so a call site that logs a peer's text whole cannot flood the log or
// rotate older lines out of it. A short message with nothing to escape is handed on as it
// is, without a copy.
#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <cstddef>
#include <string>

namespace Veltra {

class EscapingChannel : public Poco::Channel {
public:
    // Longest text a message keeps, counted after escaping, the cut mark not included.
    static constexpr std::size_t MaxTextBytes = 8192;

    // The text as it is written: escaped, and clipped to MaxTextBytes with the mark.
    static std::string Shown(const std::string& text);

    explicit EscapingChannel(Poco::Channel::Ptr next);

    void log(const Poco::Message& message) override;
    void open() override;
    void close() override;

    // The channel the messages go on to.
    Poco::Channel::Ptr Next() const;

protected:
    ~EscapingChannel() override;

private:
    Poco::Channel::Ptr m_next;
};

} // namespace Veltra
