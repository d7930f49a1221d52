/*
 * Holds the outcome of an update run as a JSON object and converts it to and from one line of
 * text. The setters and getters work on two keys of a shared object, and one mutex guards both the
 * pointer and the contents. Writing is done by the local functions here, which call each other for
 * nested values and give compact output with sorted keys; for example, an available update with
 * error code 5 becomes {"SoftwareUpdateAvailable":true,"UpdateServerError":5}.
 */
#include "vlupdater/UpdateResultOutput.h"

#include <Poco/Format.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Parser.h>

#include <set>

namespace {

const std::string AvailableKey = "SoftwareUpdateAvailable";
const std::string ServerErrorKey = "UpdateServerError";

// A JSON string: quote and backslash escaped, control characters as escapes, every
// other byte (UTF-8 sequences too) as it is, so the line stays one line.
void writeString(std::string& out, const std::string& text)
{
    out += '"';
    // The bytes are taken as unsigned because a signed char would make UTF-8 bytes from 0x80 up
    // negative, and they would pass the "< 0x20" test below.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
                out += Poco::format("\\u%04x", static_cast<unsigned>(c));
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Declared ahead because objects contain values and values can be objects.
void writeValue(std::string& out, const Poco::Dynamic::Var& value);

void writeObject(std::string& out, const Poco::JSON::Object& object)
{
    // getNames() of an object keeps its keys sorted by their bytes.
    std::set<std::string> names;
    for (const auto& entry : object)
        names.insert(entry.first);
    out += '{';
    bool first = true;
    for (const std::string& name : names) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, name);
        out += ':';
        writeValue(out, object.get(name));
    }
    out += '}';
}

void writeValue(std::string& out, const Poco::Dynamic::Var& value)
{
    // Must be tested before the conversions below, since converting an empty Var throws.
    if (value.isEmpty()) {
        out += "null";
    } else if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
        writeObject(out, *value.extract<Poco::JSON::Object::Ptr>());
    } else if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
        const auto array = value.extract<Poco::JSON::Array::Ptr>();
        out += '[';
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i > 0)
                out += ',';
            writeValue(out, array->get(static_cast<unsigned>(i)));
        }
        out += ']';
    } else if (value.isBoolean()) {
        out += value.extract<bool>() ? "true" : "false";
    } else if (value.isNumeric()) {
        out += value.convert<std::string>();
    } else {
        writeString(out, value.convert<std::string>());
    }
}

} // namespace

UpdateResultOutput::UpdateResultOutput() : m_object(new Poco::JSON::Object) {}

void UpdateResultOutput::SoftwareUpdateAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_object->set(AvailableKey, available);
}

bool UpdateResultOutput::SoftwareUpdateAvailable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A key that was never set yields an empty Var, and convert() then throws, so the value has to
    // be set or read in by FromJson() first.
    return m_object->get(AvailableKey).convert<bool>();
}

void UpdateResultOutput::UpdateServerError(Veltra::ZizaDedud::UpdateServer::Service::ServerError error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_object->set(ServerErrorKey, static_cast<std::uint32_t>(error));
}

std::uint32_t UpdateResultOutput::UpdateServerError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_object->get(ServerErrorKey).convert<std::uint32_t>();
}

std::string UpdateResultOutput::ToJson() const
{
    // Held during the whole walk, because writeObject() reads the live object and not a copy.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    writeObject(out, *m_object);
    return out;
}

// Replaces the whole object and does not merge: a key absent from text is gone afterwards. Text
// that is not valid JSON gives false and keeps the earlier results.
bool UpdateResultOutput::FromJson(const std::string& text)
{
    Poco::Dynamic::Var parsed;
    try {
        Poco::JSON::Parser parser;
        parsed = parser.parse(text);
    } catch (const Poco::JSON::JSONException&) {
        return false;
    } catch (const Poco::SyntaxException&) {
        return false;
    }
    const auto object = parsed.extract<Poco::JSON::Object::Ptr>();
    // Parsing is finished by now, so the lock covers just the exchange of the pointer.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_object = object;
    return true;
}
