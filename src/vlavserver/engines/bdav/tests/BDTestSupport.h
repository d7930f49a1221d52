#pragma once
// Shared helpers of the BD plug-in tests: a signature folder below a temporary
// installation root holding a copy of the stand-in core, a capturing log
// channel and an application object that carries the scan cache.
#include "scancache/ScanCache.h"
#include "testing/TempRoot.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Message.h>
#include <Poco/Util/Application.h>

#include <bdcore/BDCoreStandIn.h>

#include <mutex>
#include <string>
#include <vector>

namespace BDTest {

// Records every message of the loggers it is attached to.
class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override;
    std::vector<std::string> texts() const;
    bool contains(const std::string& text) const;
    bool contains(const std::string& text, Poco::Message::Priority prio) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<Poco::Message::Priority, std::string>> m_messages;
};

// Attaches a capture channel to the named loggers for the lifetime of the object.
class LogCapture {
public:
    explicit LogCapture(const std::vector<std::string>& loggers);
    ~LogCapture();
    CaptureChannel& channel() { return *m_channel; }
    bool contains(const std::string& text) const { return m_channel->contains(text); }

private:
    Poco::AutoPtr<CaptureChannel> m_channel;
    std::vector<std::pair<std::string, Poco::AutoPtr<Poco::Channel>>> m_previous;
};

// An application object (never run) with a memory scan cache registered.
class CacheApplication {
public:
    explicit CacheApplication(bool withCache = true);
    ~CacheApplication();
    VELTRA::ScanCache* cache() { return m_cache; }

private:
    Poco::Util::Application* m_app;
    VELTRA::ScanCache* m_cache = nullptr;
};

// "$VELTRA_ROOT/var/lib/bdav" with a valid damage-check key, the stand-in core
// and, optionally, its ini file.
class SignatureFolder {
public:
    explicit SignatureFolder(const std::string& coreIni = {}, const std::string& coreFileName = "bdcore.so");
    const std::string& path() const { return m_path; } // ends in "/"
    std::string operator/(const std::string& name) const { return m_path + name; }
    void write(const std::string& name, const std::string& content) const;
    // Counters of the copy of the core, once an engine has loaded it.
    BDCoreStandInStats coreStats() const;
    const VeltraTesting::TempRoot& root() const { return m_root; }

private:
    VeltraTesting::TempRoot m_root;
    std::string m_path;
    std::string m_coreFile;
};

// UTF-16 little-endian with a byte-order mark, as the update file list is stored.
std::string utf16le(const std::string& ascii);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

} // namespace BDTest
