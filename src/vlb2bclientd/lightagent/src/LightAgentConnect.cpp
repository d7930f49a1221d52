/*
 * Carries settings between the management server, two configuration files, the client-key database
 * and the scan server. The worker repeats pass(), which reads the role and server list from the
 * scan profile, asks the scan server for failures and statistics, and applies settings that are
 * pending. An answer from the management server is only stored by update_setting(), which raises
 * m_settingsPending; set_setting() does the writing in a later pass. In the other direction
 * sync_setting() registers the machine, then posts a changed status, then the statistics. The two
 * sides meet in atomic flags and in members guarded by m_lock, which is released before files, the
 * database or the network are used.
 */
#include "vlb2bclientd/LightAgentConnect.h"

#include "vlb2bclientd/B2BIds.h"

#include "b2bconnect/HqsConfigFile.h"
#include "vlavclientintf/FileSetting.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <sstream>

namespace B2B {

using Key = VELTRA::LightAgentClientStorage::ClientKey;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::string LightAgentConnect::RemoteEngineLibrary = "libvlremoteengine.so";
const char* const LightAgentConnect::ConfigPath = "veltra/hqs/api/linux/lightagent/config";
const char* const LightAgentConnect::StatusPath = "veltra/hqs/api/linux/lightagent/status";
const char* const LightAgentConnect::StatisticPath = "veltra/hqs/api/linux/lightagent/statistic";

namespace {

// Each use goes through Veltra::SystemPath(), so the constant itself must not be opened directly.
const std::string VlavIni = "/etc/veltra/vlav.ini";

// The first entry of a server list: the text before the first ":" and the number after it.
LightAgentConnect::Server firstServer(const std::string& list)
{
    LightAgentConnect::Server server;
    const auto colon = list.find(':');
    // Without a colon, find() gives npos, so the whole text becomes the address and the port stays
    // 0.
    server.address = list.substr(0, colon);
    if (colon == std::string::npos)
        return server;
    unsigned long port = 0;
    // Stops at the first character that is not a digit, so "a:8080;b:9090" gives 8080. It also
    // stops once the value passes 65535, which keeps long digit strings from overflowing;
    // "a:70000" ends at 70000 and is turned into port 0 below.
    for (size_t i = colon + 1; i < list.size() && list[i] >= '0' && list[i] <= '9' && port <= 65535; ++i)
        port = port * 10 + static_cast<unsigned long>(list[i] - '0');
    server.port = port <= 65535 ? static_cast<unsigned int>(port) : 0;
    return server;
}

} // namespace

LightAgentConnect::LightAgentConnect() : LightAgentConnect(Options()) {}

// Starts with one empty server, so the pointer is never null and serverListText() can dereference
// it unchecked. The empty entry is skipped there and gives an empty text.
LightAgentConnect::LightAgentConnect(Options options)
    : RoleModule(options, "LightAgentConnect"), m_remoteServers(std::make_shared<std::vector<Server>>(1))
{
}

// Stops here and not only in the base class: by the time a base destructor runs, this class's
// members, which pass() uses, are already destroyed.
LightAgentConnect::~LightAgentConnect() { stop(); }

unsigned int LightAgentConnect::get_type_id() { return ModuleId::LIAG; }

// False until a pass has found the role in the profile file or set_setting() has run.
bool LightAgentConnect::is_installed() { return m_lightAgentMode; }

void LightAgentConnect::pass(int& count)
{
    // The role is determined first because the connection check returns at once without it.
    CheckIfLightAgentMode();
    CheckIfConnectionError();
    // The test for 0 keeps the very first pass from clearing. Counting from 0, the 61st pass sees
    // 60 and clears; the counter restarts at 0, leaves that pass as 1 and reaches 60 again 60
    // passes later.
    const bool clear = count != 0 && count % ClearEveryCycles == 0;
    if (clear)
        count = 0;
    CheckStatistics(clear);
    // Taken down before the run, so settings that arrive meanwhile stay pending.
    if (m_settingsPending.exchange(false) && !set_setting())
        m_settingsPending = true;
    ++count;
}

// Returns a copy, so callers can build and send a message without holding the lock.
std::string LightAgentConnect::serverList()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_serverList;
}

std::string LightAgentConnect::serverListText()
{
    std::shared_ptr<const std::vector<Server>> servers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copying the pointer is enough: a published list is never altered, only replaced, so the
        // loop below can run without the lock.
        servers = m_remoteServers;
    }
    std::string text;
    for (const Server& s : *servers) {
        // For example, a:80, an empty entry and b with port 0 together give "a:80".
        if (s.address.empty() || s.port == 0)
            continue;
        if (!text.empty())
            text += ';';
        text += s.address + ":" + std::to_string(s.port);
    }
    return text;
}

void LightAgentConnect::CheckIfLightAgentMode()
{
    const std::string path = Veltra::SystemPath(VlavIni);
    try {
        // No result means the file is missing. Role and server list then keep their earlier
        // values, as they do when reading throws.
        auto ini = VELTRA::HqsConfigFile::Read(path);
        if (!ini) {
            m_logger.error("/etc/veltra/vlav.ini does not exists, Fatal error");
            return;
        }
        // Compares the whole value, so the library name with a directory in front of it does not
        // count as the role.
        const bool mode = ini->getString("EngineA.LibPath", "") == RemoteEngineLibrary;
        m_lightAgentMode = mode;
        if (mode)
            m_logger.information("LightAgentConnect::CheckIfLightAgentMode() lightagent mode detected");
        const std::string list = ini->getString("EngineA.ServerIpPort", "");
        std::lock_guard<std::mutex> lock(m_lock);
        m_serverList = list;
    } catch (const Poco::Exception&) {
        m_logger.error("Exception caught by open /etc/veltra/vlav.ini");
    }
    if (!m_lightAgentMode)
        return;
    // A missing key reads as 0 or as empty, differs from the wanted value and is therefore set;
    // keys that already match are not set again.
    const bool saved = VELTRA::HqsConfigFile::Update(VELTRA::HqsConfigFile::Path(), [](auto& config) {
        if (config.getUInt("ClientType", 0) != LightAgentClientType)
            config.setUInt("ClientType", LightAgentClientType);
        if (config.getString("ScanServerTypeName", "") != "LA")
            config.setString("ScanServerTypeName", "LA");
    });
    if (!saved)
        m_logger.error("check or set ClientType in /etc/veltra/hqs.cfg failed by exception");
}

void LightAgentConnect::CheckIfConnectionError()
{
    if (!m_lightAgentMode)
        return;
    // An empty text means that no remote scan failed; anything else counts as a connection error.
    const std::string failure = m_scanServer->RemoteScanFail();
    m_logger.information("got failed message from remote scan >%s<", failure);
    const bool error = !failure.empty();
    // Only a change between working and failing marks the status for posting. m_statusChanged
    // starts as true, so the first status is posted without any change.
    if (error != m_connectionError) {
        m_statusChanged = true;
        m_connectionError = error;
    }
    // Sent on every pass while the error lasts, not just when it begins. The answer to a
    // synchronisation can then bring servers, and UpdateLightAgentSetting() treats its list as
    // changed as long as the error stands.
    if (error && m_host)
        m_host->notify_modules(ModuleId::LIAG, ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr);
}

void LightAgentConnect::CheckStatistics(bool clear)
{
    const std::string answer = m_scanServer->Statistics();
    if (answer.empty())
        return;
    m_logger.information("LightAgentConnect::CheckStatistics() >%s<", answer);
    // Works on a copy so the lock is not held while the answer is parsed, and an answer that
    // cannot be read leaves the stored figures untouched.
    ScanStatistics statistics;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        statistics = m_statistics;
    }
    if (!ReadStatistics(answer, "", statistics, m_logger))
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_statistics = statistics;
    }
    m_logger.information("LightAgentConnect::CheckStatistics() %?u %?u %?u %?u", statistics.from, statistics.to,
                         statistics.scanned, statistics.infected);
    // Reached only after the figures have been stored. If the answer was empty or unreadable,
    // nothing is cleared, and the next attempt comes with the next full cycle of passes.
    if (clear)
        m_scanServer->ClearStatistics();
}

// Applies the stored settings in the worker: both files first, then the key database. The result
// reflects the database steps alone; on false, pass() raises the pending mark again and the next
// pass repeats the whole run.
bool LightAgentConnect::set_setting()
{
    m_lightAgentMode = true; // the remote-server setting always holds an element
    SetLightAgentSettingInHqsCfg();
    // True only if the profile file was really rewritten, so the scan server is not made to reload
    // an unchanged one.
    if (SetLightAgentSettingInVlavIni()) {
        const std::string answer = m_scanServer->reload(Veltra::SystemPath(VlavIni));
        m_logger.information("LightAgentConnect::set_setting() reload /etc/veltra/vlav.ini with result = >%s<",
                             answer);
    }
    Key own;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        own = m_clientKey;
    }
    VELTRA::LightAgentClientStorage& keys = storage();
    // The pass phrase is set before the first operation on the key database.
    keys.SetPassPhrase(KeyDatabasePassPhrase());
    // An id without a key, or a key without an id, counts as having no key: the database is reset
    // and the scan server told.
    if (own.clientId.empty() || own.key.empty()) {
        if (!keys.Reset()) {
            m_logger.error("LightAgentConnect::set_setting() Reset error");
            return false;
        }
        m_scanServer->keyListChanged();
        return true;
    }
    std::list<Key> rows;
    if (!keys.SelectAll(rows)) {
        m_logger.error("LightAgentConnect::set_setting() SelectAll error");
        return false;
    }
    // Leaves the machine's own row as the only one. With rows A and B and own id B, A is deleted
    // and B updated if its key differs; with row A alone, A is deleted and B inserted.
    bool result = true;
    bool ownRow = false;
    for (Key& row : rows) {
        if (row.clientId != own.clientId) {
            // A failed deletion does not end the loop, so the own key is still stored in this run;
            // the false result brings another attempt.
            if (!keys.DeleteKey(row)) {
                m_logger.error("failed to delete client >%s<", row.clientId);
                result = false;
            }
            continue;
        }
        ownRow = true;
        // UpdateKey() is called only when the stored key differs, so a matching row is not
        // written.
        if (row.key != own.key && !keys.UpdateKey(own)) {
            m_logger.error("LightAgentConnect::set_setting() failed by updating >%s< ", own.clientId);
            result = false;
        }
    }
    // The machine's own row is inserted whenever it is missing, also when rows of other
    // ids were there: otherwise the key would be stored only one pass later.
    if (!ownRow) {
        m_logger.information("LightAgentConnect::set_setting() clientid = %s", own.clientId);
        if (!keys.InsertKey(own)) {
            m_logger.error("LightAgentConnect::set_setting() failed by inserting id >%s<", own.clientId);
            result = false;
        }
    }
    // Sent even when a step above failed, since other rows may have changed all the same.
    const std::string answer = m_scanServer->keyListChanged();
    m_logger.information("LightAgentConnect::set_setting() key list change return: %s", answer);
    return result;
}

bool LightAgentConnect::SetLightAgentSettingInHqsCfg()
{
    const std::string path = VELTRA::HqsConfigFile::Path();
    // The connection file is not created from here; without it the settings are left unwritten.
    if (!Poco::File(path).exists()) {
        m_logger.information("File %s does not exits.", path);
        return false;
    }
    const std::string text = serverListText();
    bool changed = false;
    std::string read;
    // The comparison is made inside the update, on the values the file holds at that moment, and
    // reports back through the captured variables.
    const bool ok = VELTRA::HqsConfigFile::Update(path, [&](auto& config) {
        read = config.getString("RemoteServer", "");
        // An empty list, meaning no usable server, never overwrites servers already in the file.
        if (!text.empty() && text != read) {
            config.setString("RemoteServer", text);
            changed = true;
        }
    });
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_serverList = read;
    }
    if (changed)
        m_logger.information("Set new remote server ip port list as >%s<", text);
    if (!ok)
        m_logger.error("Exception caught by changing and checking /etc/veltra/hqs.cfg");
    return ok;
}

// Returns true only when the file was rewritten. Missing file, unchanged list, empty list and
// error all give false, and set_setting() then skips the reload.
bool LightAgentConnect::SetLightAgentSettingInVlavIni()
{
    const std::string path = Veltra::SystemPath(VlavIni);
    try {
        auto ini = Poco::File(path).exists() ? VELTRA::HqsConfigFile::Read(path) : nullptr;
        if (!ini) {
            m_logger.error("/etc/veltra/vlav.ini does not exits.");
            return false;
        }
        const std::string text = serverListText();
        const std::string read = ini->getString("EngineA.ServerIpPort", "");
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Keeps the list found before the change; CheckIfLightAgentMode() picks up the new one
            // on the next pass.
            m_serverList = read;
        }
        if (text.empty() || text == read)
            return false;
        m_logger.information("Set new remote server ip port list as >%s<", text);
        ini->setString("EngineA.ServerIpPort", text);
        // The complete profile is put together in memory first, so that the file is replaced in
        // one step. If that fails, the exception thrown below ends in this function's own handler
        // and becomes false.
        std::ostringstream out;
        ini->save(out);
        // The profile file stays readable to whoever read it before: the new file takes
        // the old one's mode.
        if (!VELTRA::WriteFileAtomically(path, out.str()))
            throw Poco::WriteFileException(path);
        return true;
    } catch (const Poco::Exception&) {
        m_logger.error("Exception caught by changing and checking /etc/veltra/vlav.ini");
    }
    return false;
}

// Uses the first light-agent entry and ignores later ones. The result says whether something
// changed, so false covers an unchanged answer as well as a missing or unreadable entry.
bool LightAgentConnect::update_setting(const ConfRespMsg& answer)
{
    for (const auto& module : answer.modules()) {
        if (module.type() != pb::lightagent)
            continue;
        LightAgentMsg message;
        if (!message.ParseFromString(module.conf())) {
            m_logger.error("Failed setting configuration from HQS");
            return false;
        }
        return UpdateLightAgentSetting(message);
    }
    return false;
}

bool LightAgentConnect::UpdateLightAgentSetting(const LightAgentMsg& message)
{
    // Only an explicit request for configuration makes RegisterLA() post again; an answer without
    // that field counts as configured.
    m_configured = !(message.has_need_configuration() && message.need_configuration());
    const bool error = m_connectionError;
    // The pending mark is only ever raised here; the worker's pass takes it down once it has
    // written the settings. An answer without changes that arrives before that pass must not
    // take it down: the settings it stands for would never be written.
    if (message.remote_servers_size() == 0) {
        // An answer without servers keeps the known servers and the client key; a key it may carry
        // is not looked at. During a connection error the known settings are applied once more.
        m_logger.information("no server found in lightagent_client");
        if (error)
            m_settingsPending = true;
        return error;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    bool changed = false;
    // The initial list has one empty element, so a first answer with one server falls through to
    // the text comparison, where ":0" differs from, say, "a:80". The comparison includes the order
    // of the servers.
    if (static_cast<size_t>(message.remote_servers_size()) != m_remoteServers->size()) {
        m_logger.information("remote scan server list count changed");
        changed = true;
    } else {
        std::string current, received;
        for (const Server& s : *m_remoteServers)
            current += (current.empty() ? "" : ";") + s.address + ":" + std::to_string(s.port);
        for (const auto& s : message.remote_servers())
            received += (received.empty() ? "" : ";") + s.address() + ":" + std::to_string(s.port());
        // During a connection error even an identical list counts as changed, so the worker runs
        // set_setting() again.
        changed = error || current != received;
    }
    bool c = false;
    if (changed) {
        auto fresh = std::make_shared<std::vector<Server>>();
        for (const auto& s : message.remote_servers()) {
            m_logger.information("host address = %s:%u", s.address(), s.port());
            fresh->push_back({s.address(), s.port()});
        }
        // Swaps the pointer instead of editing the list: a serverListText() running at this moment
        // keeps the old list alive through its own pointer.
        m_remoteServers = fresh;
        c = true;
    }
    if (message.has_client_key()) {
        // Id and key are compared separately, so either may change alone. The log mentions that a
        // value arrived, not the value.
        if (message.client_key().client_guid() != m_clientKey.clientId) {
            m_clientKey.clientId = message.client_key().client_guid();
            m_logger.information("received new machine guid");
            c = true;
        }
        if (message.client_key().client_key() != m_clientKey.key) {
            m_clientKey.key = message.client_key().client_key();
            m_logger.information("received new client key");
            c = true;
        }
    } else {
        // Servers without a client key mean that the key is withdrawn. This counts as a change
        // only if there was one to drop; set_setting() then finds the key empty and resets the
        // database.
        c = c || !m_clientKey.clientId.empty() || !m_clientKey.key.empty();
        m_clientKey = {};
    }
    if (c)
        m_settingsPending = true;
    return c;
}

// Returns true even when a post fails. Registration and status need no retry here, because their
// flags stay as they are until the server has answered 200 and the next call tries again.
bool LightAgentConnect::sync_setting()
{
    if (!m_lightAgentMode)
        return true;
    RegisterLA();
    if (m_statusChanged)
        PostLAStatus();
    PostLAStatistic();
    return true;
}

bool LightAgentConnect::RegisterLA()
{
    auto connection = Connection();
    if (!connection)
        return false;
    if (m_configured)
        return true;
    const std::string list = serverList();
    // Without a server list there is nothing to register; a later call tries again once a pass has
    // read one.
    if (list.empty())
        return false;
    m_logger.warning("LightAgentConnect::RegisterLA() %s", list);
    // Only the first server is reported, however many the list holds.
    const Server first = firstServer(list);
    pb::LightAgent::LightAgentConfigMsg message;
    message.mutable_installation_config()->set_is_activated(true);
    message.mutable_installation_config()->mutable_remote_scan_server()->set_address(first.address);
    message.mutable_installation_config()->mutable_remote_scan_server()->set_port(first.port);
    m_logger.information("LightAgentConnect::RegisterLA() %s", message.ShortDebugString());
    const int status = PostMessage(*connection, ConfigPath, message);
    // A negative result stands for a failed exchange, other values for the HTTP status, of which
    // only 200 counts as success.
    if (status < 0) {
        m_logger.error("LightAgentConnect::RegisterLA() Exception! by sending reports to hqs.");
        return false;
    }
    if (status != 200) {
        m_logger.error("LightAgentConnect::RegisterLA() send_ret = %d", status);
        return false;
    }
    // Set only after a 200. It holds until an answer from the management server asks for
    // configuration again.
    m_configured = true;
    return true;
}

bool LightAgentConnect::PostLAStatus()
{
    auto connection = Connection();
    if (!connection) {
        m_logger.error("No connection to Management server");
        return false;
    }
    pb::LightAgent::LightAgentStatusMsg message;
    const std::string list = serverList();
    // With no server known the message still goes out, carrying just the connection flag.
    if (!list.empty()) {
        const Server first = firstServer(list);
        message.mutable_connection_status()->mutable_remote_scan_server()->set_address(first.address);
        message.mutable_connection_status()->mutable_remote_scan_server()->set_port(first.port);
    }
    message.mutable_connection_status()->set_is_connected(!m_connectionError);
    const int status = PostMessage(*connection, StatusPath, message);
    if (status < 0) {
        m_logger.error("LightAgentConnect::PostLAStatus() Exception! by sending reports to hqs.");
        return false;
    }
    if (status != 200) {
        m_logger.error("LightAgentConnect::PostLAStatus() send_ret = %d", status);
        return false;
    }
    // Lowered only after a 200, so a status that could not be delivered is posted again at the
    // next synchronisation.
    m_statusChanged = false;
    return true;
}

bool LightAgentConnect::PostLAStatistic()
{
    auto connection = Connection();
    if (!connection)
        return false;
    ScanStatistics statistics;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        statistics = m_statistics;
    }
    // Nothing scanned is not a failure: the result is true although no message is sent.
    if (statistics.scanned == 0) {
        m_logger.information("No files scanned during last interval, not sending statistics.");
        return true;
    }
    pb::LightAgent::LightAgentStatisticMsg message;
    auto* s = message.mutable_security_statistic();
    s->set_number_scanned_files(statistics.scanned);
    s->set_number_virus_found(statistics.infected);
    s->set_unix_timestamp_from(statistics.from);
    s->set_unix_timestamp_to(statistics.to);
    const int status = PostMessage(*connection, StatisticPath, message);
    // Also covers the negative result of a failed exchange, which is logged here like any other
    // status.
    if (status != 200) {
        m_logger.information("LightAgentConnect::PostLAStatistic() send_ret = %d", status);
        return false;
    }
    return true;
}

} // namespace B2B
