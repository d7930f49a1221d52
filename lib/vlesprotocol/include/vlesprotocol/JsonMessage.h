#pragma once
// The JSON implementation of Message over the POCO JSON object model. An object made
// without the key-order option keeps its members sorted, which gives the text form its
// ascending member order.
//
// JSON strings are text, a file name is bytes: a value set with SetBytesValue that is
// not UTF-8 is sent as its shown form (FileNameText::Shown) under its key, for a reader
// that knows no better, and byte for byte in Base64 under the key followed by "Base64";
// a UTF-8 value is a plain string as always, so either side reads the other's messages
// from before this form. A set of such values (SetBytesArrayValue) goes the same way as a
// whole: an array of plain strings when every value is UTF-8, otherwise the array of their
// shown forms and, under the key followed by "Base64", the array of every value's bytes in
// Base64, in the same order.
#include "vlesprotocol/Message.h"

#include <Poco/JSON/Object.h>

namespace VELTRA::CommunicationProtocol {

class JsonMessage : public Message {
public:
    explicit JsonMessage(MessageType type);
    ~JsonMessage() override;

    bool Deserialize(const std::string& text) override;
    std::string Serialize() override;
    void ID(const std::string& id) override;
    std::string ID() override;
    MessageType Type() override;
    std::vector<std::string> KeyNames() override;
    const std::type_info& GetType(const std::string& key) override;

    int GetIntValue(const std::string& key) override;
    unsigned GetUIntValue(const std::string& key) override;
    std::string GetStringValue(const std::string& key) override;
    std::set<std::string> GetStringArrayValue(const std::string& key) override;
    bool GetBooleanValue(const std::string& key) override;

    void SetStringValue(const std::string& key, const std::string& value) override;
    void SetStringArrayValue(const std::string& key, const std::set<std::string>& values) override;
    void SetBooleanValue(const std::string& key, bool value) override;
    void SetIntValue(const std::string& key, int value) override;
    void SetUIntValue(const std::string& key, unsigned value) override;

    // A value of any bytes (see above).
    void SetBytesValue(const std::string& key, const std::string& bytes);
    // The bytes under key + "Base64" when that member is there (a member that is not
    // Base64 raises Poco::DataFormatException), else the member under the key as text.
    std::string GetBytesValue(const std::string& key);
    // A set of values of any bytes (see above).
    void SetBytesArrayValue(const std::string& key, const std::set<std::string>& values);
    // The values under key + "Base64" when that member is there (a member that is not an
    // array of Base64 texts raises Poco::DataFormatException), else the strings of the
    // array under the key (GetStringArrayValue).
    std::set<std::string> GetBytesArrayValue(const std::string& key);

    static constexpr const char* BytesSuffix = "Base64";

private:
    const MessageType m_type;
    std::string m_id;
    Poco::JSON::Object::Ptr m_object;
};

} // namespace VELTRA::CommunicationProtocol
