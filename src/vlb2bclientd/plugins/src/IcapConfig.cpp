/*
 * Keeps a JSON settings file in memory as a rapidjson document: reset() reads and parses it, the
 * getters look members up, the update calls change them, and saveCfg() writes the result back.
 * Lookups go through find(), which finds nothing until the text has parsed as an object, so the
 * getters then give their fallback. Changes stay in memory until saveCfg() is called.
 */
#include "vlb2bclientd/IcapConfig.h"

#include "vlavclientintf/FileSetting.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace QORICap {

IcapConfig::IcapConfig(const std::string& path) : m_path(path)
{
    reset();
}

IcapConfig::~IcapConfig() = default;

void IcapConfig::reset()
{
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return;
    std::string text;
    char block[4096];
    // The last read usually fails for want of a full block, so gcount() tells whether bytes
    // arrived: 5000 bytes come as 4096, then 904, then 0.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > MaxFileSize)
            break;
    }
    m_initialized = false;
    // Replacing the document frees the old allocator, so pointers from find() must not be kept
    // across this step.
    m_document = std::make_unique<rapidjson::Document>();
    if (in.bad() || text.size() > MaxFileSize)
        return;
    m_document->Parse(text.data(), text.size());
    // Members are read and written on the root object: any other top level counts as a
    // broken file, which is then left alone.
    m_initialized = !m_document->HasParseError() && m_document->IsObject();
}

// The first of duplicate keys wins. The pointer leads into the document and can dangle once a
// member is added.
const rapidjson::Value* IcapConfig::find(const std::string& key) const
{
    if (!m_initialized || !m_document || !m_document->IsObject())
        return nullptr;
    for (auto it = m_document->MemberBegin(); it != m_document->MemberEnd(); ++it) {
        if (std::string(it->name.GetString(), it->name.GetStringLength()) == key)
            return &it->value;
    }
    return nullptr;
}

rapidjson::Value* IcapConfig::find(const std::string& key)
{
    return const_cast<rapidjson::Value*>(static_cast<const IcapConfig*>(this)->find(key));
}

bool IcapConfig::getBool(const std::string& key, bool fallback) const
{
    const rapidjson::Value* value = find(key);
    if (!value)
        return fallback;
    // The fallback covers a missing key alone: 1 or the string "true" reads as false.
    return value->IsTrue();
}

std::uint64_t IcapConfig::getUInt64(const std::string& key, std::uint64_t fallback) const
{
    const rapidjson::Value* value = find(key);
    return value && value->IsUint64() ? value->GetUint64() : fallback;
}

std::string IcapConfig::getString(const std::string& key, const std::string& fallback) const
{
    const rapidjson::Value* value = find(key);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : fallback;
}

void IcapConfig::getStringArray(const std::string& key, std::vector<std::string>& out) const
{
    out.clear();
    const rapidjson::Value* value = find(key);
    if (!value || !value->IsArray())
        return;
    for (const auto& element : value->GetArray()) {
        if (element.IsString())
            out.emplace_back(element.GetString(), element.GetStringLength());
    }
}

// Takes the value over and leaves the caller's null. Strings inside it must come from this
// document's allocator, as they are not copied here.
void IcapConfig::set(const std::string& key, rapidjson::Value& value)
{
    if (!m_document || !m_document->IsObject())
        return;
    if (rapidjson::Value* member = find(key)) {
        *member = value; // moves
        return;
    }
    auto& allocator = m_document->GetAllocator();
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
    m_document->AddMember(name, value, allocator);
}

void IcapConfig::update(const std::string& key, std::uint64_t value)
{
    rapidjson::Value json(value);
    set(key, json);
}

// A string literal passed as value would convert to bool and end up here, so text has to be
// wrapped in a rapidjson::Value first.
void IcapConfig::update(const std::string& key, bool value)
{
    rapidjson::Value json(value);
    set(key, json);
}

void IcapConfig::update(const std::string& key, rapidjson::Value& value)
{
    set(key, value);
}

// Appends to an existing array. A missing key, or one holding another type, gets a new array with
// this single element.
void IcapConfig::updateArray(const std::string& key, rapidjson::Value& value)
{
    if (!m_document || !m_document->IsObject())
        return;
    rapidjson::Value* member = find(key);
    if (member && member->IsArray()) {
        member->PushBack(value, m_document->GetAllocator());
        return;
    }
    rapidjson::Value array(rapidjson::kArrayType);
    array.PushBack(value, m_document->GetAllocator());
    set(key, array);
}

// The key stays with an empty array, ready for updateArray(); a missing key is not created.
void IcapConfig::erase(const std::string& key)
{
    rapidjson::Value* member = find(key);
    if (member)
        member->SetArray();
}

bool IcapConfig::saveCfg()
{
    // A document that did not parse is never written over the plug-in's file.
    if (!m_document || !m_initialized)
        return false;
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    m_document->Accept(writer);
    return VELTRA::WriteFileAtomically(m_path, std::string(buffer.GetString(), buffer.GetSize()),
                                       S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
}

std::string IcapConfig::debugStr() const
{
    if (!m_initialized || !m_document)
        return {};
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    m_document->Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string IcapConfig::replaceStr(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    // The search resumes behind the inserted text, so a replacement containing the pattern ends:
    // "a" to "aa" turns "aba" into "aabaa". An empty pattern would match forever, hence the early
    // return.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace QORICap
