#pragma once
// The JSON configuration file of the web-filter plug-in inside the c-icap server
// ("/etc/veltra/vlicap.cfg"), which the plug-in library reads too. The accessors give the
// plug-in's defaults for a missing member, a member of another type, a missing file and a
// file that is not one JSON object; the writers change single members in place (a new
// member goes after the existing ones) and saveCfg() writes the document back, four-space
// pretty-printed, by rename: the plug-in never reads half a file, and the file keeps its
// owner and mode (a new one gets 0644, since c-icap runs as its own user).
#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QORICap {

class IcapConfig {
public:
    // A file larger than this is not read (a configuration file is a few kilobytes).
    static constexpr std::size_t MaxFileSize = 16 * 1024 * 1024;

    explicit IcapConfig(const std::string& path);
    virtual ~IcapConfig();

    // (Re)loads the file. A file that cannot be opened keeps what was loaded before; one
    // that does not parse leaves an empty, uninitialised document.
    void reset();
    bool configInitialized() const { return m_initialized; }

    bool sendPartialContent() const { return getBool("SendPartialContent", true); }
    std::uint64_t maxSendDelayInMillis() const { return getUInt64("MaxSendDelayInMillis", 30000); }
    bool allow204() const { return getBool("Allow204", true); }
    std::string clientIPHdr() const { return getString("ClientIPHdr", "X-Client-IP"); }
    std::string userNameHdr() const { return getString("ClientUserName", "X-Client-Username"); }
    std::uint64_t maxScanFileSize() const { return getUInt64("MaxScanFileSize", 1048576); }
    std::string scanserverProfileName() const { return getString("ScanserverProfileName", "icap"); }
    std::string blserverProfileName() const { return getString("BLserverProfileName", "icap"); }
    void wlMimeTypes(std::vector<std::string>& out) const { getStringArray("WhitelistedMimeTypes", out); }
    void wlDomains(std::vector<std::string>& out) const { getStringArray("WhitelistedDomains", out); }
    void wlIPs(std::vector<std::string>& out) const { getStringArray("WhitelistedIPs", out); }
    void blUserIPs(std::vector<std::string>& out) const { getStringArray("BlacklistedUserIPs", out); }
    void blDomains(std::vector<std::string>& out) const { getStringArray("BlacklistedDomains", out); }
    void blMimeTypes(std::vector<std::string>& out) const { getStringArray("BlacklistedMimeTypes", out); }
    std::string htmlTemplatePath() const { return getString("HtmlTemplatePath", "/usr/share/vlicap/templates"); }
    std::string defaultErrorPageLang() const { return getString("DefaultErrorPageLang", "en"); }
    bool AvScanEnabled() const { return getBool("enableAvScan", true); }
    bool UrlBlScanEnabled() const { return getBool("enableUrlBlScan", true); }
    bool reportsEnabled() const { return getBool("reportsEnabled", false); }
    bool responseHTTPVersion1_1() const { return getBool("httpV1_1", false); }

    bool getBool(const std::string& key, bool fallback) const;
    std::uint64_t getUInt64(const std::string& key, std::uint64_t fallback) const;
    std::string getString(const std::string& key, const std::string& fallback) const;
    // Clears `out`; then the string elements of the member's array, in order.
    void getStringArray(const std::string& key, std::vector<std::string>& out) const;

    // The document (null when none), whose allocator new string values are made in.
    rapidjson::Document* getConfigHolder() { return m_document.get(); }

    // Writers; they need a loaded document (configInitialized()).
    void update(const std::string& key, std::uint64_t value);
    void update(const std::string& key, bool value);
    void update(const std::string& key, rapidjson::Value& value); // moved into the document
    // Appends `value` (moved) to the member's array; a new member or one that held no
    // array becomes an array of this value alone.
    void updateArray(const std::string& key, rapidjson::Value& value);
    // Empties the member's array, keeping its place; nothing when there is no member.
    void erase(const std::string& key);

    bool saveCfg();
    // Compact JSON of the document; empty when not initialised.
    std::string debugStr() const;

    static std::string replaceStr(std::string text, const std::string& from, const std::string& to);

private:
    const rapidjson::Value* find(const std::string& key) const;
    rapidjson::Value* find(const std::string& key);
    void set(const std::string& key, rapidjson::Value& value);

    const std::string m_path;
    bool m_initialized = false;
    std::unique_ptr<rapidjson::Document> m_document;
};

} // namespace QORICap
