/*
 * Builds the surroundings the plug-in tests run in: a signature folder on disk, captured log
 * output and an application with a scan cache. The objects work by construction and destruction,
 * so each must live as long as the test relies on it. Core statistics can be read only after
 * something has loaded the folder's own copy of the core.
 */
#include "BDTestSupport.h"

#include "bdav/BDDataBase.h"

#include <Poco/File.h>
#include <Poco/Logger.h>

#include <dlfcn.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace BDTest {

void CaptureChannel::log(const Poco::Message& msg)
{
    // Messages may come from several threads, so writers and readers of the list share this lock.
    std::lock_guard<std::mutex> g(m_lock);
    m_messages.emplace_back(msg.getPriority(), msg.getText());
}

// Returns a copy, so the caller can walk it while logging goes on.
std::vector<std::string> CaptureChannel::texts() const
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> out;
    for (const auto& m : m_messages)
        out.push_back(m.second);
    return out;
}

// Substring search: an empty text matches as soon as one message is recorded.
bool CaptureChannel::contains(const std::string& text) const
{
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& m : m_messages)
        if (m.second.find(text) != std::string::npos)
            return true;
    return false;
}

// The priority must be equal; a more severe message with the same text does not count.
bool CaptureChannel::contains(const std::string& text, Poco::Message::Priority prio) const
{
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& m : m_messages)
        if (m.first == prio && m.second.find(text) != std::string::npos)
            return true;
    return false;
}

LogCapture::LogCapture(const std::vector<std::string>& loggers) : m_channel(new CaptureChannel)
{
    for (const auto& name : loggers) {
        Poco::Logger& logger = Poco::Logger::get(name);
        // The second argument makes the pointer take its own reference; without it the old channel
        // could be destroyed when setChannel drops the logger's reference.
        m_previous.emplace_back(name, Poco::AutoPtr<Poco::Channel>(logger.getChannel(), true));
        logger.setChannel(m_channel);
        logger.setLevel(Poco::Message::PRIO_TRACE);
    }
}

LogCapture::~LogCapture()
{
    for (auto& [name, channel] : m_previous)
        Poco::Logger::get(name).setChannel(channel);
}

CacheApplication::CacheApplication(bool withCache) : m_app(new Poco::Util::Application)
{
    if (withCache) {
        m_cache = new VELTRA::ScanCache;
        m_cache->InitKeyStorage(VELTRA::ScanCache::MEMORY, "", 24);
        // The application takes ownership of the cache, so m_cache is only a borrowed pointer and
        // ends with the application.
        m_app->addSubsystem(m_cache);
    }
}

CacheApplication::~CacheApplication()
{
    // The application is reference-counted, hence release instead of delete.
    m_app->release();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts a zero byte after each input byte: "AB" becomes FF FE 41 00 42 00. Only ASCII input
// converts properly from UTF-8, since each byte becomes its own character.
std::string utf16le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

SignatureFolder::SignatureFolder(const std::string& coreIni, const std::string& coreFileName)
{
    m_path = m_root("/var/lib/bdav/");
    Poco::File(m_path).createDirectories();
    write("signatures.dat", "signature bytes of the test folder");
    write("vlupflst.txt", utf16le("signatures.dat\r\n"));
    write("basebd.ver", "[BASE]\nVersion=7.90001\nKey=0000000000000000\n");
    // The key is whatever the check computes over this folder.
    VELTRA::BDDataBase db;
    if (!db.isAvailable(VELTRA::ScanProfile::EngineA))
        throw std::runtime_error("test signature folder not found");
    // Called for the key it computes, not for its verdict; computedKey then supplies the final
    // version file. Files covered by the key must be written before this.
    db.isValid();
    write("basebd.ver", "[BASE]\nVersion=7.90001\nKey=" + db.computedKey() + "\n");
    if (!coreIni.empty())
        write(BDCORE_STANDIN_INI, coreIni);
    if (!coreFileName.empty()) {
        m_coreFile = m_path + coreFileName;
        Poco::File(BDCORE_LIBRARY_PATH).copyTo(m_coreFile);
    }
}

void SignatureFolder::write(const std::string& name, const std::string& content) const
{
    writeFile(m_path + name, content);
}

BDCoreStandInStats SignatureFolder::coreStats() const
{
    BDCoreStandInStats stats{};
    // RTLD_NOLOAD finds the copy only if it is already loaded. Success adds a reference, which the
    // dlclose below gives back.
    void* handle = ::dlopen(m_coreFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        throw std::runtime_error("the core copy is not loaded");
    auto fn = reinterpret_cast<BDCoreStandInStatisticsFn>(::dlsym(handle, "BDCoreStandInStatistics"));
    // Without the symbol the counters stay at zero.
    if (fn)
        fn(&stats);
    ::dlclose(handle);
    return stats;
}

} // namespace BDTest
