#pragma once
// The agent's memory of the management server's configuration and the configuration
// exchange of every synchronisation. The kept answer (a ConfRespMsg merged answer by
// answer) lives in memory and in "/var/log/veltra/hqsconf.data", its previous copy in
// "hqsconf.data.old".
//
// One exchange: the request lists the module types the agent runs (its installed plug-in
// modules, the client daemon's reported modules, av always) with empty hashes; the answer
// is merged into the kept one, handed to the relay ("AVCC"), the program update ("PUPD")
// and the connection module ("HQSC"), then to each plug-in module the request named (with
// its install and uninstall flags first); the server names are written into the
// connection file and the kept answer is saved.
//
// The kept answer holds the update account, proxy and options passwords and the
// light-agent keys: it is written atomically with mode 0600 and never logged whole.
// A saved copy that does not parse is replaced by the previous copy.
//
// An answer is bounded as it will be decoded, not only by its bytes (32 MiB, the
// session's bound): before it is decoded its encoding is walked (WireBudget) and it is
// refused, like an answer that does not parse, with more than MaxServers server entries,
// more than MaxModules module entries or plug-in hashes, more than MaxElements repeated
// elements in all (its modules' payloads included), or stable or volatile settings
// larger than MaxSettingsBytes each. A module entry without a type names no module and
// is dropped. A saved answer is read by the same rules. Between the steps of an
// exchange the agent's stop is looked at: a stopping agent leaves the exchange at once,
// saving nothing.
#include "vlb2bclientd/IConfigurationExchange.h"
#include "vlb2bclientd/IB2BModule.h"

#include "clientmodule/IHost.h"
#include "clientmodule/ISettingsManager.h"

#include "linux.pb.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <memory>
#include <string>

namespace B2B {

class conf_holder : public IConfigurationExchange {
public:
    using ModuleConfMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ConfRespMsg_ModuleConfMsg;
    using ConfReqMsg = Veltra::ZizaDedud::Business::Server::Service::Protobuf::ConfReqMsg;

    static const std::string ConfigPath; // "veltra/hqs/api/linux/config"
    static constexpr const char* FileName = "hqsconf.data";
    static constexpr const char* OldFileName = "hqsconf.data.old";
    // A real server names a few servers and one entry per module type.
    static constexpr std::size_t MaxServers = 256;
    static constexpr std::size_t MaxModules = 256;
    static constexpr std::size_t MaxElements = 262144;
    static constexpr std::size_t MaxSettingsBytes = 4u * 1024 * 1024;

    // `folder` ends in "/"; empty: "/var/log/veltra/" below the installation root.
    explicit conf_holder(IHost* host, std::string folder = std::string());

    bool Init() override;
    bool Update(VELTRA::HQSSrvConnection* connection) override;

    void SetDefaultRequestMessage();
    void CollectModuleForRequestMessage();
    void copy_from_response(const ConfRespMsg& answer);
    void ApplySetting(unsigned int id, const ConfRespMsg& answer);
    void CheckInstallRequest(unsigned int id, const ModuleConfMsg& entry);
    static bool IsModuleConfigExpected(const ConfReqMsg& request, const ConfRespMsg& answer,
                                       const ModuleConfMsg& entry);
    // Writes the main and secondary server names of the kept stable configuration into
    // the connection file; true only when one of them differs from what the file held.
    bool check_hqs_change() const;
    void SetHqsHosts();
    bool Persist();

    const ConfRespMsg& lastAnswer() const { return *m_lastAnswer; }
    int state() const { return m_state; }
    // The readable form of an answer for the log: passwords, keys and module payloads left out.
    static std::string Loggable(const ConfRespMsg& answer);
    // Decodes `bytes` into `answer` within the bounds above and drops module entries
    // without a type. False when refused: `refusal` names the bound passed, and is empty
    // when the bytes do not parse.
    static bool Decode(const std::string& bytes, ConfRespMsg& answer, std::string& refusal);

private:
    bool parseFile(const std::string& path);
    ConfReqMsg buildRequest() const;
    bool stopping() const;

    std::unique_ptr<ConfRespMsg> m_lastAnswer;
    std::shared_ptr<ISettingsManager> m_settingsManager;
    IHost* m_host;
    const std::string m_folder;
    // Raised when the agent stops.
    const std::shared_ptr<VELTRA::AbortSignal> m_stop;
    int m_state = 0;
    Poco::Logger& m_logger;
};

} // namespace B2B
