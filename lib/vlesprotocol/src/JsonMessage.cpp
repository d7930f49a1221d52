#include "vlesprotocol/JsonMessage.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>

#include <sstream>

namespace VELTRA::CommunicationProtocol {

JsonMessage::JsonMessage(MessageType type) : m_type(type), m_object(new Poco::JSON::Object) {}

JsonMessage::~JsonMessage() = default;

bool JsonMessage::Deserialize(const std::string& text)
{
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var parsed = parser.parse(text);
        if (parsed.type() != typeid(Poco::JSON::Object::Ptr))
            return false;
        auto object = parsed.extract<Poco::JSON::Object::Ptr>();
        if (!object)
            return false;
        m_object = object;
        return true;
    } catch (const Poco::Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::string JsonMessage::Serialize()
{
    std::ostringstream out;
    m_object->stringify(out, 0);
    return out.str();
}

void JsonMessage::ID(const std::string& id) { m_id = id; }

std::string JsonMessage::ID() { return m_id; }

Message::MessageType JsonMessage::Type() { return m_type; }

std::vector<std::string> JsonMessage::KeyNames()
{
    std::vector<std::string> names;
    m_object->getNames(names);
    return names;
}

const std::type_info& JsonMessage::GetType(const std::string& key) { return m_object->get(key).type(); }

int JsonMessage::GetIntValue(const std::string& key) { return m_object->get(key).convert<int>(); }

unsigned JsonMessage::GetUIntValue(const std::string& key) { return m_object->get(key).convert<unsigned>(); }

std::string JsonMessage::GetStringValue(const std::string& key) { return m_object->get(key).convert<std::string>(); }

std::set<std::string> JsonMessage::GetStringArrayValue(const std::string& key)
{
    Poco::JSON::Array::Ptr array = m_object->getArray(key);
    if (!array)
        throw Poco::NullPointerException("no array member " + key);
    std::set<std::string> values;
    for (std::size_t i = 0; i < array->size(); ++i)
        values.insert(array->get(static_cast<unsigned>(i)).convert<std::string>());
    return values;
}

bool JsonMessage::GetBooleanValue(const std::string& key) { return m_object->get(key).convert<bool>(); }

void JsonMessage::SetStringValue(const std::string& key, const std::string& value) { m_object->set(key, value); }

void JsonMessage::SetStringArrayValue(const std::string& key, const std::set<std::string>& values)
{
    Poco::JSON::Array::Ptr array(new Poco::JSON::Array);
    for (const auto& value : values)
        array->add(value);
    m_object->set(key, array);
}

void JsonMessage::SetBooleanValue(const std::string& key, bool value) { m_object->set(key, value); }

void JsonMessage::SetIntValue(const std::string& key, int value) { m_object->set(key, value); }

void JsonMessage::SetUIntValue(const std::string& key, unsigned value) { m_object->set(key, value); }

} // namespace VELTRA::CommunicationProtocol
