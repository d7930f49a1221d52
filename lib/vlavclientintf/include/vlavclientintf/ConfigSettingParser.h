#pragma once
// ConfigSettingParser: the bridge between the client configuration's settings texts
// (Base64 on the command socket) and the plain value object ConfigSetting. It keeps the
// two layers of the configuration (the management server's and the local one, each a
// CombinedSetting over the management-server information, permission and monitor
// tables), decodes the status text, the local and the server configuration and the
// module version list, and writes the value object back into the local layer.
//
// The options password the value object holds is the management server's on a managed
// machine and the local one on any other, as the daemon gives it to the reader (scrambled
// for root, a salted hash for other users). It is written back only when it was changed
// after it was given: a configuration sent for another reason never clears or replaces
// the stored password.
//
// Thread safety: the parser's mutex guards the two layer pointers and the local layer's
// contents (ParseHQSConfig swaps the server layer under it, ParseConfig applies its text
// and takes the server layer's pointer under it, ConfigToString holds it from the first
// write to the encoding). The value object has no lock of its own. No password value
// reaches a log line.
#include "vlavclientintf/ConfigSetting.h"
#include "vlavclientintf/ISettings.h"

#include <Poco/Logger.h>

#include <memory>
#include <mutex>

namespace VELTRA {

class ConfigSettingParser {
public:
    // Port used when a management-server address names none.
    static constexpr int DefaultHQSPort = 443;

    // Missing layers are created empty (the local one first).
    ConfigSettingParser(std::shared_ptr<ConfigSetting> value, std::shared_ptr<ISettings> serverLayer,
                        std::shared_ptr<ISettings> localLayer);

    static std::shared_ptr<ISettings> CreateConfigSettingPointer();

    bool ParseStatus(const std::string& text);
    bool ParseConfig(const std::string& text);
    bool ParseHQSConfig(const std::string& text);
    bool ParseModuleVersion(const std::string& text);
    // The local layer after writing the value object into it (where the user may change
    // settings), in Base64; empty without a value object.
    std::string ConfigToString();
    // "host[:port[:...]]" into HQSAddress and HQSPort (443 without a usable port).
    void ConvertHQSAddress(std::string address);

    std::shared_ptr<ISettings> ServerLayer() const;
    std::shared_ptr<ISettings> LocalLayer() const;

private:
    // Sets the value object's options password from the layers (see the source) and
    // remembers it as the one given out.
    void giveOptionsPassword(ISettings& server, ISettings& local);

    std::shared_ptr<ConfigSetting> m_value;
    std::shared_ptr<ISettings> m_serverLayer;
    std::shared_ptr<ISettings> m_localLayer;
    mutable std::mutex m_mutex;
    // The options password the last Parse put into the value object.
    std::string m_givenOptionsPassword;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
