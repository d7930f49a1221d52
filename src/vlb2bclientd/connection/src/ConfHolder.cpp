/*
 * Fetches the agent's configuration from the management server, merges it into one kept answer,
 * hands it to the modules and stores it for the next start. Init must run first: it creates the
 * kept answer, from disk or as a bare default request, and Update returns false until then. Update
 * goes one way: list the modules, send the list, decode the reply, merge, deliver, save. Bytes
 * from the network and from disk pass through the same Decode and so obey the same limits. The
 * kept answer is used without a lock, so Init and Update must not overlap.
 */
#include "vlb2bclientd/ConfHolder.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/HQSConnect.h"

#include "b2bconnect/HqsConfigFile.h"
#include "b2bconnect/HqsConnectWrapper.h"
#include "lightagent.pb.h"
#include "linux_amavis.pb.h"
#include "linux_av.pb.h"
#include "linux_samba.pb.h"
#include "linux_web.pb.h"
#include "managementproto/ProtoEnum.h"
#include "protowire/WireBudget.h"
#include "remotescanserver.pb.h"
#include "vlavclientintf/KeyTables.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace B2B {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::string conf_holder::ConfigPath = "veltra/hqs/api/linux/config";

namespace {

// Poco throws when a path cannot be examined, for instance when a directory on the way denies
// access. That counts as absent, so loading goes on with the other copy or the default request.
bool Exists(const std::string& path)
{
    try {
        return Poco::File(path).exists();
    } catch (...) {
        return false;
    }
}

// A file that cannot be opened gives false and leaves content as it was. An empty file counts as
// read: inserting nothing marks only the string stream as failed, and the last test looks at the
// input stream.
bool ReadWhole(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream data;
    data << in.rdbuf();
    content = data.str();
    return !in.bad();
}

// The plug-in modules whose own configuration an answer may carry, by module type.
const std::map<int, unsigned int> PluginModules = {{pb::samba, ModuleId::SMB},
                                                   {pb::icap, ModuleId::SQID},
                                                   {pb::amavis, ModuleId::AMVS},
                                                   {pb::remotescanserver, ModuleId::RSSR},
                                                   {pb::lightagent, ModuleId::LIAG}};

// The message each module type's payload (`conf`) holds.
const google::protobuf::Descriptor* PayloadType(int type)
{
    // av and soa share one message type. Null means that Decode keeps the payload without walking
    // it.
    switch (type) {
    case pb::av:
    case pb::soa: return pb::Linux::ConfModuleAvMsg::descriptor();
    case pb::samba: return pb::Linux::ConfModuleSambaMsg::descriptor();
    case pb::amavis: return pb::Linux::ConfModuleAmavisMsg::descriptor();
    case pb::icap: return pb::Linux::ConfModuleWebFilterMsg::descriptor();
    case pb::remotescanserver: return pb::LightAgent::RemoteScanServerMsg::descriptor();
    case pb::lightagent: return pb::LightAgent::LightAgentMsg::descriptor();
    default: return nullptr;
    }
}

// The keys are built from the descriptors, so they follow the schema's full names.
VELTRA::WireBudget::Limits AnswerLimits()
{
    VELTRA::WireBudget::Limits limits;
    limits.elements = conf_holder::MaxElements;
    const std::string answer = pb::ConfRespMsg::descriptor()->full_name();
    limits.entries = {{answer + ".servers", conf_holder::MaxServers},
                      {answer + ".modules", conf_holder::MaxModules},
                      {pb::ConfHashesMsg::descriptor()->full_name() + ".plugins", conf_holder::MaxModules}};
    return limits;
}

} // namespace

// Works without a host: the settings manager is then null, and the methods that need either test
// for it. File names are appended to the folder without a separator.
conf_holder::conf_holder(IHost* host, std::string folder)
    : m_settingsManager(host ? host->get_settings_manager() : nullptr),
      m_host(host),
      m_folder(folder.empty() ? Veltra::SystemPath("/var/log/veltra/") : std::move(folder)),
      m_stop(StopSignal(host)),
      m_logger(Poco::Logger::get("Conf"))
{
}

bool conf_holder::stopping() const { return m_stop && m_stop->raised(); }

// The budget walks the raw bytes before protobuf builds objects from them. Failure with a refusal
// text means a check turned the bytes down; failure with an empty one means they do not parse. The
// result is swapped in only at the end, so a failed call leaves the caller's answer untouched.
bool conf_holder::Decode(const std::string& bytes, ConfRespMsg& answer, std::string& refusal)
{
    refusal.clear();
    VELTRA::WireBudget budget(AnswerLimits());
    refusal = budget.Walk(bytes, *pb::ConfRespMsg::descriptor());
    if (!refusal.empty())
        return false;
    ConfRespMsg decoded;
    if (!decoded.ParseFromString(bytes))
        return false;
    if (decoded.config_stable().ByteSizeLong() > MaxSettingsBytes ||
        decoded.config_volatile().ByteSizeLong() > MaxSettingsBytes) {
        refusal = Poco::format("settings larger than %?u bytes", static_cast<std::uint64_t>(MaxSettingsBytes));
        return false;
    }
    // What the modules will decode of their payloads shares the answer's bound.
    auto* modules = decoded.mutable_modules();
    for (auto entry = modules->begin(); entry != modules->end();) {
        // type() of an entry that has none returns the schema's default, and the entry would pass
        // for that module. erase returns the next entry, hence no step forward here.
        if (!entry->has_type()) {
            entry = modules->erase(entry);
            continue;
        }
        if (const auto* payload = PayloadType(entry->type()); payload && entry->has_conf()) {
            refusal = budget.Walk(entry->conf(), *payload);
            if (!refusal.empty()) {
                refusal = "module " + pb::ModuleType_Name(entry->type()) + ": " + refusal;
                return false;
            }
        }
        ++entry;
    }
    answer.Swap(&decoded);
    return true;
}

// Replaces the kept answer only after a full decode, so a failed attempt on the current file
// leaves it unchanged for the attempt on the previous copy.
bool conf_holder::parseFile(const std::string& path)
{
    std::string content;
    if (!ReadWhole(path, content))
        return false;
    pb::ConfRespMsg parsed;
    std::string refusal;
    if (!Decode(content, parsed, refusal)) {
        if (!refusal.empty())
            m_logger.error(Poco::format("saved configuration %s refused: %s", path, refusal));
        return false;
    }
    m_lastAnswer->Swap(&parsed);
    return true;
}

// Returns false when neither file loads, yet Update can still run: the state is then 1, against 2
// with a loaded answer, and only 0 blocks it. The kept answer must exist before parseFile swaps
// into it.
bool conf_holder::Init()
{
    if (!m_lastAnswer)
        m_lastAnswer = std::make_unique<ConfRespMsg>();
    const std::string current = m_folder + FileName;
    const std::string old = m_folder + OldFileName;
    // A saved answer that cannot be read or does not parse (a crash while it was written
    // by an older agent, a damaged disk) gives way to the previous copy.
    bool loaded = Exists(current) && parseFile(current);
    if (!loaded && Exists(current))
        m_logger.error(Poco::format("saved configuration %s does not parse; the previous copy is used", current));
    if (!loaded && Exists(old)) {
        loaded = parseFile(old);
        if (!loaded)
            m_logger.error(Poco::format("saved configuration %s does not parse either", old));
    }
    if (!loaded) {
        m_lastAnswer->Clear();
        SetDefaultRequestMessage();
        return false;
    }
    m_state = 2;
    SetHqsHosts();
    // The relay starts from the server's last word: without it, it would push the groups'
    // start values to the client daemon and drop the daemon's server jobs.
    ApplySetting(ModuleId::AVCC, *m_lastAnswer);
    return true;
}

void conf_holder::SetDefaultRequestMessage()
{
    auto* hashes = m_lastAnswer->mutable_hashes();
    hashes->Clear();
    hashes->add_plugins()->set_type(pb::av);
    m_state = 1;
}

// Rebuilds the kept hash list from the installed plug-ins of HQSConnect::_modules and the module
// types in the CMVS settings. An installed samba plug-in and a settings list of 0 and icap give
// samba, icap and, because av is absent, av at the end. Clearing the message also drops the kept
// config_stable and config_volatile hashes.
void conf_holder::CollectModuleForRequestMessage()
{
    std::vector<pb::ModuleType> types;
    if (m_host) {
        for (const auto& [id, type] : HQSConnect::_modules) {
            const auto module = m_host->get_module_from_id(id);
            if (module && module->is_installed()) {
                m_logger.information(Poco::format("conf_holder::CollectModuleForRequestMessage() %s",
                                                  pb::ModuleType_Name(type)));
                types.push_back(type);
            }
        }
    }
    if (const auto versions = m_settingsManager ? m_settingsManager->Setting(GroupId::CMVS) : nullptr) {
        for (unsigned int i = 0; i < versions->getSettingsCount(); ++i) {
            const unsigned int number = versions->getRepeatedEnum(VELTRA::ModuleVersionKeys.at(0), i, 0);
            if (number == 0)
                continue;
            // The daemon's list is outside data: a number the schema does not know is left out.
            const auto type = VELTRA::ProtoEnum::ParseEnum<pb::ModuleType>(number, &pb::ModuleType_IsValid);
            if (!type) {
                m_logger.warning(Poco::format("conf_holder::CollectModuleForRequestMessage() unknown module type %u",
                                              number));
                continue;
            }
            m_logger.information(
                Poco::format("conf_holder::CollectModuleForRequestMessage() %s", pb::ModuleType_Name(*type)));
            types.push_back(*type);
        }
    }
    auto* hashes = m_lastAnswer->mutable_hashes();
    hashes->Clear();
    bool av = false;
    for (const auto type : types) {
        hashes->add_plugins()->set_type(type);
        av = av || type == pb::av;
    }
    if (!av)
        hashes->add_plugins()->set_type(pb::av);
    for (int i = 0; i < hashes->plugins_size(); ++i)
        m_logger.information(Poco::format("conf_holder::CollectModuleForRequestMessage() hashes index = %d type = %d",
                                          i, static_cast<int>(hashes->plugins(i).type())));
}

// Only the module types leave the kept answer; its settings, server names and payloads stay out of
// the request.
conf_holder::ConfReqMsg conf_holder::buildRequest() const
{
    ConfReqMsg request;
    auto* hashes = request.mutable_hashes();
    for (const auto& plugin : m_lastAnswer->hashes().plugins()) {
        auto* entry = hashes->add_plugins();
        entry->set_type(plugin.type());
        entry->set_hash(std::string());
    }
    return request;
}

// Each false return comes before Persist, so it leaves the saved files as they were. The kept
// answer in memory may have changed by then, since the list is rebuilt before sending and the
// merge precedes delivery. The connection module takes false as a reason to synchronise again at
// its next wake.
bool conf_holder::Update(VELTRA::HQSSrvConnection* connection)
{
    if (m_state == 0 || !connection)
        return false;
    CollectModuleForRequestMessage();
    const ConfReqMsg request = buildRequest();
    if (!connection->connect_server())
        return false;

    std::string body;
    int result = 0;
    {
        VELTRA::HqsConnectWrapper wrapper(*connection);
        result = wrapper.Send(ConfigPath.c_str(), request.SerializeAsString(), body);
    }
    if (result != 200) {
        m_logger.error(Poco::format("conf_holder::Update() send_ret = %d", result));
        return false;
    }

    // Stop is tested again before each delivery, so shutdown does not wait for the remaining
    // modules; one already being updated runs to its end.
    if (stopping())
        return false;

    ConfRespMsg answer;
    std::string refusal;
    if (!Decode(body, answer, refusal)) {
        // The body is outside data of any size: only its size goes to the log.
        m_logger.error(Poco::format("conf_holder::Update() cannot parse response =>%?u bytes<%s", body.size(),
                                    refusal.empty() ? std::string() : ": " + refusal));
        return false;
    }
    if (stopping())
        return false;
    // The text is clipped by the logging set-up; its size tells what was cut.
    m_logger.information(Poco::format("conf_holder::Update() got response from HQS (%?u bytes) >%s<", body.size(),
                                      Loggable(answer)));
    // A reply without hashes leaves the kept settings and module entries alone, but its server
    // names are still taken over and the three modules below still get it.
    if (answer.has_hashes())
        copy_from_response(answer);
    // The server's list of its names reaches the kept answer, so that the connection file
    // follows the server and a restart starts from the names it gave last.
    if (answer.servers_size() > 0)
        *m_lastAnswer->mutable_servers() = answer.servers();

    // These three get the answer whatever modules it lists. HQSC is the connection module, which
    // picks up its synchronisation interval this way.
    for (const unsigned int id : {ModuleId::AVCC, ModuleId::PUPD, ModuleId::HQSC}) {
        if (stopping())
            return false;
        ApplySetting(id, answer);
    }
    // Walks the merged list but delivers only what this request asked for and this answer carried:
    // a samba entry kept from an earlier exchange is passed over when the reply brings icap alone.
    for (const auto& entry : m_lastAnswer->modules()) {
        if (stopping())
            return false;
        if (!IsModuleConfigExpected(request, answer, entry))
            continue;
        const auto plugin = PluginModules.find(entry.type());
        if (plugin == PluginModules.end())
            continue;
        CheckInstallRequest(plugin->second, entry);
        ApplySetting(plugin->second, answer);
    }
    // A changed server name ends the exchange as failed, before saving, although the modules have
    // their settings by now. The next wake reads the server address again before it synchronises.
    if (stopping() || check_hqs_change())
        return false;
    Persist();
    SetHqsHosts();
    return true;
}

// Settings are replaced only when the answer carries their hash; plug-in hashes and module entries
// are matched by type. Kept samba and icap entries and an answer with icap and amavis give samba,
// the new icap and amavis. Nothing is removed, so a module missing from the answer keeps its last
// entry.
void conf_holder::copy_from_response(const ConfRespMsg& answer)
{
    auto* kept = m_lastAnswer->mutable_hashes();
    const auto& hashes = answer.hashes();
    if (hashes.has_config_stable()) {
        kept->set_config_stable(hashes.config_stable());
        *m_lastAnswer->mutable_config_stable() = answer.config_stable();
    }
    if (hashes.has_config_volatile()) {
        kept->set_config_volatile(hashes.config_volatile());
        *m_lastAnswer->mutable_config_volatile() = answer.config_volatile();
    }
    for (const auto& plugin : hashes.plugins()) {
        bool found = false;
        for (auto& mine : *kept->mutable_plugins()) {
            if (mine.type() == plugin.type()) {
                mine = plugin;
                found = true;
                break;
            }
        }
        if (!found) {
            auto* added = kept->add_plugins();
            added->set_type(plugin.type());
            added->set_hash(plugin.hash());
        }
    }
    for (const auto& module : answer.modules()) {
        bool found = false;
        for (auto& mine : *m_lastAnswer->mutable_modules()) {
            if (mine.type() == module.type()) {
                mine = module;
                found = true;
                break;
            }
        }
        if (!found)
            *m_lastAnswer->add_modules() = module;
    }
}

// Does nothing for a module that is absent or does not implement IB2BModule, since dynamic_cast
// turns null into null. The module's own result is not used.
void conf_holder::ApplySetting(unsigned int id, const ConfRespMsg& answer)
{
    if (!m_host)
        return;
    const auto module = m_host->get_module_from_id(id);
    if (auto* b2b = dynamic_cast<IB2BModule*>(module.get()))
        b2b->update_setting(answer);
}

// One entry can cause both notices, uninstall first. An absent flag and a false one are alike: no
// notice.
void conf_holder::CheckInstallRequest(unsigned int id, const ModuleConfMsg& entry)
{
    if (!m_host)
        return;
    if (entry.has_uninstall_request() && entry.uninstall_request())
        m_host->notify_modules(ModuleId::HQSC, id, REASON_UNINSTALL_REQUEST, nullptr);
    if (entry.has_activated() && entry.activated())
        m_host->notify_modules(ModuleId::HQSC, id, REASON_ACTIVATION, nullptr);
}

// With samba and av requested and icap answered, an icap entry fails the second test and a samba
// entry the first.
bool conf_holder::IsModuleConfigExpected(const ConfReqMsg& request, const ConfRespMsg& answer,
                                         const ModuleConfMsg& entry)
{
    Poco::Logger& logger = Poco::Logger::get("Conf");
    bool answered = false;
    for (const auto& module : answer.modules()) {
        logger.information(Poco::format("got response module_type = %d", static_cast<int>(module.type())));
        if (module.type() == entry.type()) {
            answered = true;
            break;
        }
    }
    if (!answered)
        return false;
    for (const auto& plugin : request.hashes().plugins()) {
        logger.information(Poco::format("expected module_type = %d", static_cast<int>(plugin.type())));
        if (plugin.type() == entry.type())
            return true;
    }
    return false;
}

// Writes to the connection file although it is const. If the file says "a" and the settings say
// "b", "b" is written and the result is true; the next exchange with "b" finds them equal and goes
// on to save. The names come from the kept settings, so an answer without config_stable is judged
// by the last settings received.
bool conf_holder::check_hqs_change() const
{
    if (!m_lastAnswer->has_config_stable() || !m_lastAnswer->config_stable().has_hqs())
        return false;
    const auto file = m_settingsManager ? m_settingsManager->Setting(GroupId::CHQS) : nullptr;
    if (!file)
        return false;
    const auto& hqs = m_lastAnswer->config_stable().hqs();
    // Only a name that differs from the file's is a change of server: the server names
    // itself in every answer, and counting that as a change would fail every exchange.
    bool changed = false;
    const auto write = [&](const char* key, bool present, const std::string& name) {
        if (!present || name.empty() || file->getString(key, "") == name)
            return;
        m_logger.information(Poco::format("conf_holder: the server names a new %s: %s", std::string(key), name));
        file->setString(key, name);
        changed = true;
    };
    write("MainHQS", hqs.has_hqs_main_name(), hqs.hqs_main_name());
    write("SecondaryHQS", hqs.has_hqs_secondary_name(), hqs.hqs_secondary_name());
    return changed;
}

// Entries without a name or of another type are ignored; of two servers of one type, the later in
// the list wins.
void conf_holder::SetHqsHosts()
{
    const auto file = m_settingsManager ? m_settingsManager->Setting(GroupId::CHQS) : nullptr;
    if (!file) {
        m_logger.error("conf_holder::SetHqsHosts() the connection file is not available");
        return;
    }
    for (const auto& server : m_lastAnswer->servers()) {
        if (server.name().empty())
            continue;
        const char* key = nullptr;
        switch (server.type()) {
        case pb::ConfRespMsg_ServerMsg::Sub: key = "SubnetHQS"; break;
        case pb::ConfRespMsg_ServerMsg::Secondary: key = "SecondaryHQS"; break;
        case pb::ConfRespMsg_ServerMsg::Main: key = "MainHQS"; break;
        default: break;
        }
        // Rewriting the same name would only rewrite the file.
        if (key && file->getString(key, "") != server.name())
            file->setString(key, server.name());
    }
}

// The previous copy is written before the current file is touched, so a failure in the second
// write still leaves Init something to fall back on. A failed backup is logged and does not stop
// the save.
bool conf_holder::Persist()
{
    const std::string current = m_folder + FileName;
    const std::string old = m_folder + OldFileName;
    std::string previous;
    if (Exists(current) && ReadWhole(current, previous)) {
        // The previous copy is kept only when it is a whole answer: a damaged current file
        // must not replace a good previous one.
        pb::ConfRespMsg check;
        std::string refusal;
        if (Decode(previous, check, refusal) && !VELTRA::HqsConfigFile::WriteSecretFile(old, previous))
            m_logger.error(Poco::format("conf_holder::Persist() cannot keep the previous copy in %s", old));
    }
    const std::string serialized = m_lastAnswer->SerializeAsString();
    m_logger.information(
        Poco::format("save configuration: (%?u bytes) >%s<", serialized.size(), Loggable(*m_lastAnswer)));
    if (!VELTRA::HqsConfigFile::WriteSecretFile(current, serialized)) {
        m_logger.error(Poco::format("conf_holder::Persist() cannot write %s", current));
        return false;
    }
    return true;
}

// Masks a copy, so the answer that is delivered and saved keeps its real values. The presence
// tests matter because the mutable accessors would create absent fields and show them in the log.
// A new secret field in the schema needs its own masking here, or its value is logged as it is.
std::string conf_holder::Loggable(const ConfRespMsg& answer)
{
    ConfRespMsg copy(answer);
    if (copy.has_config_stable()) {
        auto* stable = copy.mutable_config_stable();
        if (stable->has_options_password())
            stable->set_options_password("***");
        if (stable->has_update()) {
            // The accounts' user names are half of their credentials: masked like the passwords.
            auto* update = stable->mutable_update();
            if (update->has_user_account() && update->user_account().has_user())
                update->mutable_user_account()->set_user("***");
            if (update->has_user_account() && update->user_account().has_password())
                update->mutable_user_account()->set_password("***");
            if (update->has_proxy() && update->proxy().has_user())
                update->mutable_proxy()->set_user("***");
            if (update->has_proxy() && update->proxy().has_password())
                update->mutable_proxy()->set_password("***");
        }
    }
    // Module payloads carry the light agent's keys among others.
    for (auto& module : *copy.mutable_modules()) {
        if (module.has_conf())
            module.set_conf(Poco::format("(%?u bytes)", module.conf().size()));
    }
    return copy.ShortDebugString();
}

} // namespace B2B
