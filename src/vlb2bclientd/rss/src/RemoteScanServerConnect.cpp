/*
 * Works along two paths that meet in shared state. The role's thread calls pass(), which refreshes
 * the port, the installed flag and the statistics from the local scan server, then writes a
 * pending key list to the database. Answers from the management server enter at update_setting(),
 * which stores the new key list and raises _keyListPending for a later pass to pick up.
 * sync_setting() sends out what the passes have gathered, so nothing is registered or reported
 * until a pass has found the role. Flags and the port are atomics; m_lock guards the statistics,
 * the interval, the configuration time and the key list pointer.
 */
#include "vlb2bclientd/RemoteScanServerConnect.h"

#include "vlb2bclientd/B2BIds.h"

#include "b2bconnect/HqsConfigFile.h"
#include "vlutil/MonotonicSeconds.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/NumberParser.h>

#include <cstdlib>

namespace B2B {

using Key = VELTRA::LightAgentClientStorage::ClientKey;
using KeyList = std::vector<Key>;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const char* const RemoteScanServerConnect::ConfigPath = "veltra/hqs/api/linux/remotescanserver/config";
const char* const RemoteScanServerConnect::StatusPath = "veltra/hqs/api/linux/remotescanserver/status";
const char* const RemoteScanServerConnect::StatisticPath = "veltra/hqs/api/linux/remotescanserver/statistic";

RemoteScanServerConnect::RemoteScanServerConnect() : RemoteScanServerConnect(Options()) {}

// The base is initialised first and copies its own part of the options, so moving them into
// m_options afterwards takes nothing from it. The key list starts with its one empty element,
// which SetSetting() passes over when it writes keys.
RemoteScanServerConnect::RemoteScanServerConnect(Options options)
    : RoleModule(options, "RemoteScanServerConnect"), m_options(std::move(options)), _keyList(std::make_shared<KeyList>(1))
{
}

RemoteScanServerConnect::~RemoteScanServerConnect() { stop(); }

unsigned int RemoteScanServerConnect::get_type_id() { return ModuleId::RSSR; }

bool RemoteScanServerConnect::is_installed() { return _installed; }

// The order matters: the first step settles _installed, which CheckIfNewComer() reads. With a
// counter starting at 0 the first clearing comes in the 61st pass (count is 60); it resets the
// counter to 0 and the increment below makes it 1, so the next one follows 60 passes later. A
// failed SetSetting() raises the pending flag again, and the next pass repeats the work.
void RemoteScanServerConnect::pass(int& count)
{
    CheckIfLightAgentMode();
    CheckIfNewComer();
    if (count != 0 && count % ClearEveryCycles == 0) {
        count = 0;
        CheckStatistics(true);
    } else {
        CheckStatistics(false);
    }
    // Taken down before the pass, so a list that arrives while it runs stays pending.
    if (_keyListPending.exchange(false) && !SetSetting())
        _keyListPending = true;
    ++count;
}

// Decides whether this machine holds the role: a scan server answer that is neither empty nor an
// error text means it does. When the profile file is missing or can't be checked, the method
// returns early and leaves the installed flag and the port as the previous pass set them.
void RemoteScanServerConnect::CheckIfLightAgentMode()
{
    try {
        if (!Poco::File(Veltra::SystemPath("/etc/veltra/vlav.ini")).exists()) {
            m_logger.error("RemoteScanServerConnect::CheckIfLightAgentMode() can not find /etc/veltra/vlav.ini");
            return;
        }
    } catch (const Poco::Exception&) {
        m_logger.error("RemoteScanServerConnect::CheckIfLightAgentMode() Exception detected during finding "
                      "/etc/veltra/vlav.ini");
        return;
    }
    bool installed = false;
    std::string answer = m_scanServer->RemoteServerIpPort();
    m_logger.information("RemoteScanServerConnect::CheckIfLightAgentMode() port = %s", answer);
    // An error text counts as no answer, so the role is reported as not installed in this pass,
    // while the port keeps its last value.
    if (answer.find("ERROR") != std::string::npos)
        answer.clear();
    if (!answer.empty()) {
        const auto colon = answer.find(':');
        const std::string rest = colon == std::string::npos ? answer : answer.substr(colon + 1);
        unsigned long port = 0;
        size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 10)
            ++digits;
        if (digits > 0)
            port = std::strtoul(rest.substr(0, digits).c_str(), nullptr, 10);
        _remoteScanServerPort = port <= 65535 ? static_cast<unsigned int>(port) : 0;
        installed = true;
    }
    _installed = installed;
    if (!installed)
        return;
    // Each value is set only when it differs from the one wanted, so repeated passes set nothing
    // anew in a file that is already marked. A failure is only logged; the next pass that finds
    // the role tries again.
    const bool saved = VELTRA::HqsConfigFile::Update(VELTRA::HqsConfigFile::Path(), [](auto& config) {
        if (config.getUInt("ClientType", 0) != RemoteScanServerClientType)
            config.setUInt("ClientType", RemoteScanServerClientType);
        if (config.getString("ScanServerTypeName", "") != "RSS")
            config.setString("ScanServerTypeName", "RSS");
    });
    if (!saved)
        m_logger.error("check or set ClientType in /etc/veltra/hqs.cfg failed by exception");
}

// An empty answer means that no light agent was refused. Any other answer sets _remoteScanFailed,
// which makes UpdateRemoteScanServerSetting() treat the next key list as pending even when it
// equals the one held.
void RemoteScanServerConnect::CheckIfNewComer()
{
    if (!_installed)
        return;
    if (m_scanServer->RemoteScanFail().empty()) {
        _remoteScanFailed = false;
        return;
    }
    _remoteScanFailed = true;
    bool due;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::time_t now = m_options.clock ? m_options.clock() : Veltra::MonotonicSeconds();
        // Limits how often an early synchronisation is asked for. With an interval of 300 and the
        // last configuration at 1000, a pass at 1299 stays quiet and one at 1300 asks. Until the
        // server has sent an interval it is 0, so each pass that sees a failure asks.
        due = std::difftime(now, _lastConfigTime) >= static_cast<double>(_unknownClientSyncInterval);
    }
    // Called after the lock is released: m_lock isn't recursive, and a configuration answer
    // handled on this same thread would need it in UpdateRemoteScanServerSetting().
    if (due && m_host)
        m_host->notify_modules(ModuleId::RSSR, ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr);
}

void RemoteScanServerConnect::CheckStatistics(bool clear)
{
    const std::string answer = m_scanServer->Statistics();
    if (answer.empty())
        return;
    m_logger.information("RemoteScanServerConnect::CheckStatistics() >%s<", answer);
    // Starts from the last reading, not from zeros, because ReadStatistics() leaves the counts
    // alone when the answer has no "RemoteScan" bucket. The parsing itself runs outside the lock.
    ScanStatistics statistics;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        statistics = m_statistics;
    }
    if (!ReadStatistics(answer, "RemoteScan", statistics, m_logger))
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_statistics = statistics;
    }
    m_logger.information("RemoteScanServerConnect::CheckStatistics() %?u %?u %?u %?u", statistics.from,
                        statistics.to, statistics.scanned, statistics.infected);
    // Reached only after the reading was stored, so an unreadable answer never leads to clearing
    // counts that were not taken over.
    if (clear)
        m_scanServer->ClearStatistics();
}

// Makes the database match the key list by comparing the two. With rows A and B and a list of B
// with a new key and C, it deletes A, updates B and inserts C, then notifies the scan server once.
// A failed row doesn't stop the others, but makes the result false; on the repeat, rows already
// written compare equal and are skipped.
bool RemoteScanServerConnect::SetSetting()
{
    VELTRA::LightAgentClientStorage& keys = storage();
    keys.SetPassPhrase(KeyDatabasePassPhrase());
    std::shared_ptr<const KeyList> list;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copying the pointer is enough: a new configuration replaces the list as a whole, so this
        // one stays unchanged during the slow database work without holding the lock.
        list = _keyList;
    }
    std::list<Key> rows;
    if (!keys.SelectAll(rows)) {
        m_logger.error("RemoteScanServerConnect::CheckIfRemoteScanServerSettingChanged() select all key failed.");
        return false;
    }
    m_logger.information("RemoteScanServerConnect::CheckIfRemoteScanServerSettingChanged() key_list size = %z",
                        rows.size());
    bool result = true;
    bool changed = false;
    for (Key& row : rows) {
        bool listed = false;
        for (const Key& element : *list)
            listed = listed || element.clientId == row.clientId;
        if (listed)
            continue;
        // Marks the attempt, not its success, so one failing row doesn't keep the scan server from
        // hearing about the rows that did change.
        changed = true;
        if (!keys.DeleteKey(row)) {
            m_logger.error("delete client key error by %s", row.clientId);
            result = false;
        }
    }
    for (const Key& element : *list) {
        m_logger.information("guid = >%s< key length = %z", element.clientId, element.key.size());
        // Skips the empty placeholder and entries that lack an id or a key. Such an entry's id
        // still counts as listed above, so a row stored under it is neither deleted nor
        // overwritten.
        if (element.clientId.empty() || element.key.empty())
            continue;
        // A copy to hand to the storage, as the shared list is const and may be in use elsewhere.
        Key wanted = element;
        const Key* stored = nullptr;
        for (const Key& row : rows)
            if (row.clientId == element.clientId)
                stored = &row;
        if (stored && stored->key == element.key)
            continue;
        changed = true;
        if (stored && !keys.UpdateKey(wanted)) {
            m_logger.error("update key error by %s", element.clientId);
            result = false;
        } else if (!stored && !keys.InsertKey(wanted)) {
            m_logger.error("insert key error %s", element.clientId);
            result = false;
        }
    }
    if (changed)
        m_scanServer->keyListChanged();
    return result;
}

// Only the first entry of this role's type is used. True means that a key list is waiting for the
// thread; false covers a message without news, one without this role and one that can't be parsed.
bool RemoteScanServerConnect::update_setting(const ConfRespMsg& answer)
{
    for (const auto& module : answer.modules()) {
        if (module.type() != pb::remotescanserver)
            continue;
        RemoteScanServerMsg message;
        if (!message.ParseFromString(module.conf())) {
            m_logger.error("Failed setting configuration from HQS");
            return false;
        }
        return UpdateRemoteScanServerSetting(message);
    }
    return false;
}

bool RemoteScanServerConnect::UpdateRemoteScanServerSetting(const RemoteScanServerMsg& message)
{
    std::lock_guard<std::mutex> lock(m_lock);
    _lastConfigTime = m_options.clock ? m_options.clock() : Veltra::MonotonicSeconds();
    bool pending = _remoteScanFailed;
    // Registration stands unless the server explicitly asks for the configuration, so a message
    // without that field also counts as registered. When it does ask, the next sync_setting()
    // registers again.
    _registered = !(message.has_need_configuration() && message.need_configuration());
    if (message.has_unknown_client_sync_interval_seconds())
        _unknownClientSyncInterval = message.unknown_client_sync_interval_seconds();
    // A different number of keys is enough to call the list changed. With equal numbers each id
    // and key pair is looked up, so order is irrelevant: B, A against a held A, B is no change,
    // while a new key for A is one.
    if (static_cast<size_t>(message.client_keys_size()) != _keyList->size()) {
        pending = true;
        m_logger.warning("client key count did not match, some new clients found.");
    } else {
        for (const auto& key : message.client_keys()) {
            bool found = false;
            for (const Key& element : *_keyList)
                found = found || (element.clientId == key.client_guid() && element.key == key.client_key());
            if (!found) {
                pending = true;
                break;
            }
        }
    }
    if (pending)
        _keyListPending = true;
    if (_keyListPending) {
        auto fresh = std::make_shared<KeyList>();
        for (const auto& key : message.client_keys())
            fresh->push_back({key.client_guid(), key.client_key()});
        // Keeps the rule that the list has at least one element, also when the server sends no
        // keys.
        if (fresh->empty())
            fresh->emplace_back();
        _keyList = fresh;
    }
    return _keyListPending;
}

// The results of the three calls are ignored on purpose of independence: a failed registration
// does not hold back the status or the statistics, and each method logs its own failure.
bool RemoteScanServerConnect::sync_setting()
{
    if (_installed) {
        RegisterRSS();
        PostRSSStatus();
        PostRSSStatistic();
    }
    return true;
}

// Sends the address of the management connection with the port learned from the scan server. Once
// a post is answered with 200, later calls return early until a server message asks for the
// configuration again.
bool RemoteScanServerConnect::RegisterRSS()
{
    auto connection = Connection();
    if (!connection)
        return false;
    if (_registered)
        return true;
    pb::LightAgent::RemoteScanServerConfigMsg message;
    message.mutable_installation_config()->set_is_activated(true);
    auto* address = message.mutable_connection_config()->mutable_address_port();
    address->set_address(connection->Ip());
    const unsigned int port = _remoteScanServerPort;
    if (port == 0) {
        m_logger.error("RemoteScanServerConnect::RegisterRSS() _remoteScanServerPort is not valid");
        return false;
    }
    m_logger.information("RemoteScanServerConnect::RegisterRSS() %u", port);
    address->set_port(port);
    const int status = PostMessage(*connection, ConfigPath, message);
    if (status < 0) {
        m_logger.error("RemoteScanServerConnect::RegisterRSS() Exception! by sending reports to hqs.");
        return false;
    }
    if (status != 200) {
        m_logger.error("RemoteScanServerConnect::RegisterRSS() send_ret = %d", status);
        return false;
    }
    _registered = true;
    return true;
}

// An unknown port is reported as closed, and the port number is then left out of the message.
bool RemoteScanServerConnect::PostRSSStatus()
{
    auto connection = Connection();
    if (!connection)
        return false;
    pb::LightAgent::RemoteScanServerStatusMsg message;
    const unsigned int port = _remoteScanServerPort;
    message.mutable_port_status()->set_is_port_open(port != 0);
    if (port != 0)
        message.mutable_port_status()->set_port(port);
    const int status = PostMessage(*connection, StatusPath, message);
    if (status < 0) {
        m_logger.error("RemoteScanServerConnect::PostRSSStatus() Exception! by sending reports to hqs.");
        return false;
    }
    if (status != 200) {
        m_logger.error("RemoteScanServerConnect::PostRSSStatus() send_ret = %d", status);
        return false;
    }
    return true;
}

bool RemoteScanServerConnect::PostRSSStatistic()
{
    auto connection = Connection();
    if (!connection)
        return false;
    ScanStatistics statistics;
    {
        // The values are copied under the lock and posted without it, so a slow connection never
        // blocks the role's thread in CheckStatistics().
        std::lock_guard<std::mutex> lock(m_lock);
        statistics = m_statistics;
    }
    // Nothing scanned is a success with nothing to send, not a failure.
    if (statistics.scanned == 0) {
        m_logger.information("scan file count = %d, dont send to HQS", 0);
        return true;
    }
    pb::LightAgent::RemoteScanServerStatisticMsg message;
    auto* s = message.mutable_security_statistic();
    s->set_number_scanned_files(statistics.scanned);
    s->set_number_virus_found(statistics.infected);
    s->set_unix_timestamp_from(statistics.from);
    s->set_unix_timestamp_to(statistics.to);
    const int status = PostMessage(*connection, StatisticPath, message);
    if (status < 0) {
        m_logger.error("RemoteScanServerConnect::PostRSSStatistic() Exception! by sending reports to hqs.");
        return false;
    }
    if (status != 200) {
        m_logger.error("RemoteScanServerConnect::PostRSSStatistic() send_ret = %d", status);
        return false;
    }
    return true;
}

} // namespace B2B
