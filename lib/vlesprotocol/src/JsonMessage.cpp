/*
 * Holds a message's members in one JSON object, m_object, that the setters fill, Serialize writes
 * as text and Deserialize replaces with a newly parsed one. Values that may not be UTF-8 go
 * through the bytes accessors, which can put a second member beside the plain one: same key plus
 * BytesSuffix, holding Base64. When that second member is present the bytes getters take the value
 * from it and ignore the plain one, which is then just a readable form.
 */
#include "vlesprotocol/JsonMessage.h"

#include "vlavcommon/FastBase64.h"
#include "vlavcommon/FileNameText.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <sstream>

namespace VELTRA::CommunicationProtocol {

namespace {

// Checks the shape before anything is decoded: a length that is a multiple of four, at most two
// '=' at the end, and the standard alphabet before them. "L2H" fails by its length; "L2Rldg=="
// passes with a padding of 2.
bool IsBase64Text(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // For a text made of '=' alone the search gives npos and the unsigned sum wraps to the text's
    // size: "====" yields 4 and is refused below.
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    if (padding > 2)
        return false;
    return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    });
}

// Base64 without the line breaks the encoder puts in long texts.
std::string Base64Of(const std::string& bytes)
{
    std::string encoded = FastBase64::Encode(bytes);
    // IsBase64Text refuses line breaks, so a text that kept them could not be read back by
    // BytesOf.
    encoded.erase(std::remove_if(encoded.begin(), encoded.end(), [](char c) { return c == '\r' || c == '\n'; }),
                  encoded.end());
    return encoded;
}

// The bytes of a Base64 member's text; "" stands for no bytes.
std::string BytesOf(const Poco::Dynamic::Var& value, const std::string& key)
{
    // A number such as 7 is refused here instead of being converted to the text "7".
    if (!value.isString())
        throw Poco::DataFormatException("not a Base64 text", key);
    const std::string text = value.extract<std::string>();
    if (text.empty())
        return text;
    const std::string bytes = IsBase64Text(text) ? FastBase64::Decode(text) : std::string();
    // The empty text has returned already, so an empty result here means a malformed text or one
    // that decoded to nothing.
    if (bytes.empty())
        throw Poco::DataFormatException("not a Base64 text", key);
    return bytes;
}

} // namespace

JsonMessage::JsonMessage(MessageType type) : m_type(type), m_object(new Poco::JSON::Object) {}

JsonMessage::~JsonMessage() = default;

bool JsonMessage::Deserialize(const std::string& text)
{
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var parsed = parser.parse(text);
        // Valid JSON may still be an array or a bare value; the typed accessors need an object.
        if (parsed.type() != typeid(Poco::JSON::Object::Ptr))
            return false;
        auto object = parsed.extract<Poco::JSON::Object::Ptr>();
        if (!object)
            return false;
        // Assigned after the last check, so each failing path leaves the earlier members in place.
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
    // getArray gives a null pointer both for an absent key and for a member of another type, hence
    // one exception for both.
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

// "/a" is stored as plain text alone. The three bytes 2f 61 ff are not UTF-8, so the key gets
// their shown form and the suffixed key gets "L2H/".
void JsonMessage::SetBytesValue(const std::string& key, const std::string& bytes)
{
    const std::string encodedKey = key + BytesSuffix;
    if (FileNameText::IsUtf8(bytes)) {
        m_object->set(key, bytes);
        // Otherwise Base64 left by an earlier call would hide the new text from GetBytesValue.
        m_object->remove(encodedKey);
        return;
    }
    m_object->set(key, FileNameText::Shown(bytes));
    m_object->set(encodedKey, Base64Of(bytes));
}

std::string JsonMessage::GetBytesValue(const std::string& key)
{
    const std::string encodedKey = key + BytesSuffix;
    if (!m_object->has(encodedKey))
        return GetStringValue(key);
    const std::string bytes = BytesOf(m_object->get(encodedKey), encodedKey);
    // A value set as bytes is never empty: an empty one is a plain string.
    if (bytes.empty())
        throw Poco::DataFormatException("not a Base64 text", encodedKey);
    return bytes;
}

void JsonMessage::SetBytesArrayValue(const std::string& key, const std::set<std::string>& values)
{
    const std::string encodedKey = key + BytesSuffix;
    // One value that is not UTF-8 is enough to send the whole set in Base64. An empty set counts
    // as text and is written as [] with no second member.
    const bool text = std::all_of(values.begin(), values.end(), [](const std::string& value) {
        return FileNameText::IsUtf8(value);
    });
    Poco::JSON::Array::Ptr shown(new Poco::JSON::Array);
    Poco::JSON::Array::Ptr encoded(new Poco::JSON::Array);
    for (const auto& value : values) {
        shown->add(FileNameText::IsUtf8(value) ? value : FileNameText::Shown(value));
        // Values that are UTF-8 are encoded too: the getter reads the Base64 array alone, so it
        // has to hold the complete set.
        encoded->add(Base64Of(value));
    }
    m_object->set(key, shown);
    if (text)
        m_object->remove(encodedKey);
    else
        m_object->set(encodedKey, encoded);
}

std::set<std::string> JsonMessage::GetBytesArrayValue(const std::string& key)
{
    const std::string encodedKey = key + BytesSuffix;
    if (!m_object->has(encodedKey))
        return GetStringArrayValue(key);
    Poco::JSON::Array::Ptr array = m_object->getArray(encodedKey);
    if (!array)
        throw Poco::DataFormatException("not an array of Base64 texts", encodedKey);
    std::set<std::string> values;
    // Unlike GetBytesValue, an empty text is accepted here, because an empty value may stand in a
    // set next to one that needs Base64.
    for (std::size_t i = 0; i < array->size(); ++i)
        values.insert(BytesOf(array->get(static_cast<unsigned>(i)), encodedKey));
    return values;
}

} // namespace VELTRA::CommunicationProtocol
