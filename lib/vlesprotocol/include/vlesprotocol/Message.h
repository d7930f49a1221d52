#pragma once
// A control message: a JSON object with typed accessors by member name. Callers hold
// messages as shared pointers to this base; JsonMessage implements it and the six
// message classes add their typed accessors.
#include <cstdint>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace VELTRA::CommunicationProtocol {

class Message {
public:
    // The type number carried in a frame's header.
    enum MessageType : std::int32_t {
        EXCLUDE_PATH = 1,     // client daemon to on-access daemon
        CHANGE_STATUS = 2,    // client daemon to on-access daemon
        CURRENT_STATUS = 3,   // on-access daemon to client daemon
        REPORT = 4,           // on-access daemon to client daemon
        SERVICE_SHUTDOWN = 5, // on-access daemon to client daemon
        CLEAR_CACHE = 6,      // client daemon to on-access daemon
    };

    virtual ~Message() = default;

    // Parses `text` as one JSON object and makes it the message's object; false (and the
    // object unchanged) when it is no valid JSON, not an object, or followed by more text.
    virtual bool Deserialize(const std::string& text) = 0;
    // The compact JSON text: no white space, members in ascending key order.
    virtual std::string Serialize() = 0;
    // A tag of the caller's; never part of the JSON text.
    virtual void ID(const std::string& id) = 0;
    virtual std::string ID() = 0;
    virtual MessageType Type() = 0;
    // Names of the members present, in ascending order.
    virtual std::vector<std::string> KeyNames() = 0;
    // Run-time type of the member's value; typeid(void) when the key is absent.
    virtual const std::type_info& GetType(const std::string& key) = 0;

    // The getters convert as the JSON library does (a string of digits reads as a number,
    // a number as a boolean unless 0, the strings "", "0" and "false" as false) and throw
    // the library's exception for a missing key or a value that does not convert.
    virtual int GetIntValue(const std::string& key) = 0;
    virtual unsigned GetUIntValue(const std::string& key) = 0;
    virtual std::string GetStringValue(const std::string& key) = 0;
    // Throws Poco::NullPointerException when the member is missing or not an array.
    virtual std::set<std::string> GetStringArrayValue(const std::string& key) = 0;
    virtual bool GetBooleanValue(const std::string& key) = 0;

    // Each setter replaces a member of the same key.
    virtual void SetStringValue(const std::string& key, const std::string& value) = 0;
    virtual void SetStringArrayValue(const std::string& key, const std::set<std::string>& values) = 0;
    virtual void SetBooleanValue(const std::string& key, bool value) = 0;
    virtual void SetIntValue(const std::string& key, int value) = 0;
    virtual void SetUIntValue(const std::string& key, unsigned value) = 0;
};

} // namespace VELTRA::CommunicationProtocol
