/*
 * Gives each failure its own type, so callers tell them apart by catch clause. They share no base
 * but std::exception, which is what a handler for the whole group has to catch. The first six say
 * why a Client could not be created; the others report missing data or a platform number the layer
 * does not accept. The texts are string literals, so the pointer from what() outlives the
 * exception object.
 */
#pragma once
// Every failure of the Endpoint Security layer is one of these: no data, a fixed text.
#include <exception>

namespace VELTRA {
namespace EndpointSecurity {

class NotEntitledException : public std::exception {
public:
    const char* what() const noexcept override { return "Extension is missing the Endpoint Security entitlement."; }
};

class NotPrivilegedException : public std::exception {
public:
    const char* what() const noexcept override { return "Extension is not running as root."; }
};

class NotPermittedException : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "The current user is not permitted to connect to Endpoint Security.";
    }
};

class InvalidArgumentException : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "Invalid argument to es_new_client(); client or handler was null.";
    }
};

class TooManyClientsException : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "Exceeded maximum number of simultaneously-connected ES clients.";
    }
};

// Also the fallback of Client's constructor: a creation result without a type of its own ends
// here, as does a reported success that came without a client.
class InternalErrorException : public std::exception {
public:
    const char* what() const noexcept override { return "Failed to connect to the Endpoint Security subsystem."; }
};

// Client::MessageHandlerBlock catches this one and InvalidEventTypeException and logs them.
class NoMessageException : public std::exception {
public:
    const char* what() const noexcept override { return "There is no valid message available."; }
};

class InvalidActionTypeException : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "The message contained an invalid or unsupported action type.";
    }
};

// Covers a number above 84 and a valid number in the wrong class, such as a NotifyOpen message
// (10) given to Messages::AuthOpen, which requires 1.
class InvalidEventTypeException : public std::exception {
public:
    const char* what() const noexcept override { return "Invalid event type provided for this message class."; }
};

class InvalidRespondResultTypeException : public std::exception {
public:
    const char* what() const noexcept override { return "An invalid respond result type was provided."; }
};

class InvalidClearCacheResultTypeException : public std::exception {
public:
    const char* what() const noexcept override { return "An invalid clear cache result type was provided."; }
};

class NoProcessException : public std::exception {
public:
    const char* what() const noexcept override { return "There is no valid process data structure available."; }
};

class NoFileException : public std::exception {
public:
    const char* what() const noexcept override { return "There is no valid file data structure available."; }
};

class NoEventException : public std::exception {
public:
    const char* what() const noexcept override { return "There is no valid event data structure available."; }
};

} // namespace EndpointSecurity
} // namespace VELTRA
