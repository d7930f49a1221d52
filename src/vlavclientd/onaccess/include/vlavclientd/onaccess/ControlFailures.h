#pragma once
// The failures the on-access back-end clients raise. what() gives the text: the failure's
// prefix ("Connect failed: ", "Receive failed: ", "Send failed: ") and the message.
#include <Poco/Exception.h>

#include <string>

namespace VELTRA::RealTimeProtection {

class FailedException : public Poco::Exception {
public:
    explicit FailedException(const std::string& message) : FailedException(message, message) {}
    const char* what() const noexcept override { return m_text.c_str(); }
    const char* name() const noexcept override { return "FailedException"; }
    Poco::Exception* clone() const override { return new FailedException(*this); }
    void rethrow() const override { throw *this; }

protected:
    FailedException(const std::string& text, const std::string& message) : Poco::Exception(message), m_text(text) {}

private:
    std::string m_text;
};

// The connection to the back end could not be opened.
class ConnectFailedException : public FailedException {
public:
    explicit ConnectFailedException(const std::string& message) : FailedException("Connect failed: " + message, message) {}
    Poco::Exception* clone() const override { return new ConnectFailedException(*this); }
    void rethrow() const override { throw *this; }
};

// The connection is gone or broken; the caller reconnects.
class ReceiveFailedException : public FailedException {
public:
    explicit ReceiveFailedException(const std::string& message) : FailedException("Receive failed: " + message, message) {}
    Poco::Exception* clone() const override { return new ReceiveFailedException(*this); }
    void rethrow() const override { throw *this; }
};

// A command or query did not reach the back end.
class SendFailedException : public FailedException {
public:
    explicit SendFailedException(const std::string& message) : FailedException("Send failed: " + message, message) {}
    Poco::Exception* clone() const override { return new SendFailedException(*this); }
    void rethrow() const override { throw *this; }
};

// Nothing arrived within the receive's time-out.
class ReceiveTimeoutException : public Poco::Exception {
public:
    ReceiveTimeoutException() : Poco::Exception("Receive timeout exceeded") {}
    const char* what() const noexcept override { return "Receive timeout exceeded"; }
    Poco::Exception* clone() const override { return new ReceiveTimeoutException(*this); }
    void rethrow() const override { throw *this; }
};

// The back end sent a message the client daemon does not take.
class InvalidMessageException : public Poco::Exception {
public:
    InvalidMessageException() : Poco::Exception("Received an invalid message type.") {}
    const char* what() const noexcept override { return "Received an invalid message type."; }
    Poco::Exception* clone() const override { return new InvalidMessageException(*this); }
    void rethrow() const override { throw *this; }
};

} // namespace VELTRA::RealTimeProtection
