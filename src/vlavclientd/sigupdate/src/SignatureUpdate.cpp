/*
 * Carries out a signature-update run and, apart from that, asks the update server for newer
 * signatures. SigUpdate notes the engine versions, lets EngineUpdateAvailableCheck shorten the
 * engine list, calls the tool per engine, compares the versions again and writes one result
 * through SetStatus. The account and proxy members are filled by EmptyUserNameOrPassword, which
 * therefore has to run before CallVlAVupdate is used with the update servers. IsUpdateAvailable
 * goes its own way over an SSL session and writes the answer into a single status element. Both
 * paths heed the daemon's stop signal.
 */
#include "vlavclientd/SignatureUpdate.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SignaturesUpdated.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/PackageIdentity.h"
#include "qorupdate/BDUpdateSslSession.h"
#include "qorupdate/VLUpdateSslSession.h"
#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlavcommon/UniqueMachineIdentifier.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NotificationCenter.h>
#include <Poco/NumberParser.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <climits>
#include <set>

using namespace VELTRA;
namespace Kind = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Agent::UpdateType;

namespace {

// The keys are picked by their position in the key table, so reordering that table would make this
// code read and write other fields.
const std::string& EngineIdKey = UpdateStatusSettingKeys.at(1);
const std::string& StatusKey = UpdateStatusSettingKeys.at(3);
const std::string& LastUpdateKey = UpdateStatusSettingKeys.at(4);
const std::string& UpdateServerVersionKey = UpdateStatusSettingKeys.at(8);

bool FileExists(const std::string& path)
{
    try {
        // The query itself can throw, for instance when a directory on the path may not be
        // searched. That counts as no file, so the caller reports a missing tool instead of
        // breaking off.
        return Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

void RemoveLineFeeds(std::string& text) { text.erase(std::remove(text.begin(), text.end(), '\n'), text.end()); }

// The version in an engine's version text: the word after the first space ("BD 7.90002"
// -> "7.90002"), or the text itself when it is one word, as the engines of this build
// report it ("7.90002"). Reducing a one-word text to nothing would make every version look
// the same: a change would go unnoticed, and an unchanged one would count as changed.
std::string VersionWord(const std::string& text)
{
    const auto first = text.find(' ');
    if (first == std::string::npos)
        return text;
    // A second space ends the word: "BD 7.90002 x" also gives "7.90002".
    const auto end = text.find(' ', first + 1);
    return text.substr(first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
}

// The part after the first "_" ("ENG_1.2.3" -> "1.2.3"); empty when there is none.
std::string SecondPart(const std::string& text)
{
    const auto first = text.find('_');
    if (first == std::string::npos)
        return {};
    // A second "_" ends the part: "ENG_1.2.3_x" gives "1.2.3".
    const auto end = text.find('_', first + 1);
    return text.substr(first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
}

std::string NowIso8601()
{
    // The stamp is in UTC and ends in "Z", so its reader must convert it before using hour or
    // minute as local time.
    return Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y-%m-%dT%H:%M:%S%z", Poco::DateTimeFormatter::UTC);
}

} // namespace

// Without a host m_settings stays null, and the lookups of a settings group in this class test for
// that.
SignatureUpdate::SignatureUpdate(IHost* host, const SigUpdateOptions& options)
    : m_host(host),
      m_settings(host ? host->get_settings_manager() : nullptr),
      m_options(options),
      m_tool({options.toolTimeLimit, options.toolTerminateGrace, ChildProcess::DefaultOutputLimit,
              options.toolStopGrace}),
      m_logger(Poco::Logger::get("AVClient.SigUpdate.SignatureUpdate"))
{
    // The daemon's stop ends a running tool at once: the scheduler waits for the firing
    // that runs it before any module is stopped.
    m_tool.SetStopSignal(options.peers.stop);
}

// Each call reads the settings anew. A view already held by a caller does not follow later
// changes, so a run and the check it calls work on two separate readings.
SignatureUpdateDataBase SignatureUpdate::settingsView() const { return SignatureUpdateDataBase(m_settings, m_options); }

void SignatureUpdate::Stop()
{
    // The flag is set before the tool is closed. A run that loops over several engines then finds
    // it when it comes to the next one and starts no further tool. Nothing here clears it, so a
    // stopped object stays stopped.
    m_stopped = true;
    m_tool.Close();
}

void SignatureUpdate::RetrieveSignatureVersion() { settingsView().RetrieveSignatureVersion(); }

// The return value tells whether the run could be carried out, not whether it succeeded: a tool
// that failed still gives true, and its code stands in the status.
bool SignatureUpdate::SigUpdate(bool refreshStatus, bool orderedByManagementServer)
{
    SignatureUpdateDataBase settings = settingsView();
    settings.RetrieveSignatureVersion();
    // Has to be read before the first tool call. Read later, old and new versions would be the
    // same and no change would be noticed.
    const auto before = settings.EngineVersions();

    auto status = m_settings ? m_settings->Setting(GroupId::CSUS) : nullptr;
    if (!status) {
        m_logger.error("Signature update status is not properly initialized.");
        return false;
    }
    EngineList engines = settings.AvailableEngine();
    if (engines.empty()) {
        // Nothing was updated: the stored status stays as it was and must not turn into
        // "updated" on a machine without an engine. Only the starting mark of a run the
        // user asked for is replaced, by a failure.
        m_logger.error("Failed to get engine list from scan server.");
        if (status->getSettingsCount() > 0 && status->getRepeatedInt32(StatusKey, 0, 0) == StatusStarting)
            SetStatus(status, ResultFailed, refreshStatus);
        return false;
    }
    // The check removes current engines from the list itself, so the loops below see just those
    // that remain. Its ResultDone means "go on" and falls to the default.
    switch (EngineUpdateAvailableCheck(engines)) {
    case ResultNotConnected:
        m_logger.error("Error: Failed to read files from server!");
        SetStatus(status, ResultNotConnected, refreshStatus);
        return false;
    case ResultNothingToDo:
        m_logger.warning("Error No update available on the server!");
        // Nothing to do is stored as a success, so it can renew the time of the last successful
        // update as well.
        SetStatus(status, ResultDone, refreshStatus);
        return true;
    default:
        break;
    }

    // Starts as success and is replaced by a failure; a later success does not wipe that out.
    // EngineA with 102 and EngineB with 2 give 102, and of two failures the later one stays.
    int result = ResultDone;
    switch (settings.updateSource()) {
    case UPDATE_SOURCE_MANAGEMENT_SERVER:
        for (const auto& [type, section] : engines) {
            const int call = CallVlAVupdate(section, UPDATE_SOURCE_MANAGEMENT_SERVER);
            if (call != ResultDone)
                result = call;
        }
        break;
    case UPDATE_SOURCE_BOTH:
        for (const auto& [type, section] : engines) {
            const int call = CallVlAVupdate(section, UPDATE_SOURCE_MANAGEMENT_SERVER);
            if (call == ResultDone)
                continue;
            // Remembers what earlier engines left, so that a successful fallback takes back this
            // engine's failure alone. If EngineA left 7 and EngineB fails with 102 but then
            // succeeds from the update servers, the result returns to 7.
            const int kept = result;
            result = call;
            // On an order of the management server there is no fallback, and the failure of its
            // own source stands.
            if (orderedByManagementServer)
                continue;
            // The call is needed for more than its answer: it loads the account and proxy that the
            // fallback below hands to the tool.
            if (EmptyUserNameOrPassword(settings)) {
                result = ResultFailed;
                continue;
            }
            const int fallback = CallVlAVupdate(section, UPDATE_SOURCE_UPDATE_SERVERS);
            result = fallback == ResultDone ? kept : fallback;
        }
        break;
    case UPDATE_SOURCE_UPDATE_SERVERS:
        // An order of the management server does not apply when the update servers are the sole
        // source. The run ends here with the stored status untouched.
        if (orderedByManagementServer)
            return true;
        if (EmptyUserNameOrPassword(settings)) {
            result = ResultFailed;
            break;
        }
        for (const auto& [type, section] : engines) {
            const int call = CallVlAVupdate(section, UPDATE_SOURCE_UPDATE_SERVERS);
            if (call != ResultDone)
                result = call;
        }
        break;
    default:
        m_logger.warning("No update source was set");
        break;
    }

    settings.RetrieveSignatureVersion();
    std::map<UpdateType, std::string> after = settings.EngineVersions();
    std::map<UpdateType, std::string> earlier = before;
    // Both sides are cut down to the version word, so that a changed prefix alone does not look
    // like a new version.
    for (auto& [type, version] : earlier)
        version = VersionWord(version);
    for (auto& [type, version] : after) {
        version = VersionWord(version);
        m_logger.information(Poco::format("Engine %s version %s", Kind::UpdateType_Name(type), version));
    }
    bool refresh = refreshStatus;
    for (const auto& [type, version] : after) {
        const auto old = earlier.find(type);
        // An engine that was not there before the run is no change. Texts that differ but compare
        // as equal versions are none either.
        if (old != earlier.end() && version != old->second && NumericVersion::Compare(version, old->second) != 0) {
            // The notification centre takes over the new object. It calls the observers on this
            // thread, so they are done before the status is written.
            Poco::NotificationCenter::defaultCenter().postNotification(new SignaturesUpdated);
            // New signatures renew the time stamp of a successful run even when the stored result
            // was the same and the caller asked for no refresh.
            refresh = true;
        }
    }
    SetStatus(status, result, refresh);
    return true;
}

int SignatureUpdate::EngineUpdateAvailableCheck(EngineList& engines)
{
    // The remote engine is dropped whatever the source is. If it was the only one, the list is
    // empty from here on.
    engines.erase(Kind::VELTRARemoteEngine);
    SignatureUpdateDataBase settings = settingsView();
    settings.RetrieveSignatureVersion();

    std::map<int, std::string> server;
    // The two sides name versions differently, and both are reduced to the bare number under the
    // same kind number: "ENG_7.90002" from the server and "BD 7.90002" from the engine both become
    // "7.90002".
    for (const auto& [id, version] : settings.managementServerVersions()) {
        server[id] = SecondPart(version);
        m_logger.information(Poco::format("HQS Engine %?d version = %s", id, server[id]));
    }
    std::map<int, std::string> local;
    for (const auto& [type, version] : settings.localVersions()) {
        local[type] = VersionWord(version);
        m_logger.information(Poco::format("Local Engine %?d version = %s", static_cast<int>(type), local[type]));
    }
    const UpdateSourceEnum source = settings.updateSource();
    m_logger.information(Poco::format("update source was set to %?d", static_cast<int>(source)));
    // With the update servers as source there is nothing to compare with, so the remaining engines
    // are all handed to the tool.
    if (source != UPDATE_SOURCE_MANAGEMENT_SERVER && source != UPDATE_SOURCE_BOTH) {
        m_logger.information("Internet update only, skip the HQS version check");
        return ResultDone;
    }
    // The connection is asked first: without it the management server's versions are
    // missing or stale, and "nothing on offer" would pass for an update that succeeded.
    auto clientStatus = m_settings ? m_settings->Setting(GroupId::CSTA) : nullptr;
    // A missing client status counts as connected, while a status without the value counts as not
    // connected.
    const bool connected = !clientStatus || clientStatus->getBool(StatusKeys.at(1), false);
    // With both sources allowed a missing connection is no reason to end, because the update
    // servers can still be tried.
    if (!connected && source == UPDATE_SOURCE_MANAGEMENT_SERVER) {
        m_logger.error("no connection to HQS");
        return ResultNotConnected;
    }
    // Versions without a "_" were reduced to the empty text above and do not count as an offer.
    const bool anyServerVersion =
        std::any_of(server.begin(), server.end(), [](const auto& entry) { return !entry.second.empty(); });
    if (!anyServerVersion && source == UPDATE_SOURCE_MANAGEMENT_SERVER) {
        m_logger.information("no signature information available on HQS side");
        return ResultNothingToDo;
    }
    // Without a connection the server's versions may be old, so they take no engine off the list.
    if (anyServerVersion && connected) {
        for (const auto& [id, version] : local) {
            const auto match = server.find(id);
            // An engine is taken off when the versions are equal, not when the local one is newer:
            // local 7.90003 against 7.90002 on the server stays. An engine the server does not
            // mention stays too.
            if (match != server.end() && NumericVersion::Compare(version, match->second) == 0) {
                m_logger.information(Poco::format("Version is already UpToDate %?d", id));
                engines.erase(static_cast<UpdateType>(id));
            }
        }
    }
    if (engines.empty()) {
        m_logger.warning("All local signatures are up-to-date.");
        return ResultNothingToDo;
    }
    for (const auto& [type, section] : engines)
        m_logger.information(Poco::format("Found outdated Engine %?d %s", static_cast<int>(type), section));
    return ResultDone;
}

// Questions run one at a time under m_checkLock. False covers both "nothing newer" and the cases
// where no answer was obtained.
bool SignatureUpdate::IsUpdateAvailable(UpdateType type)
{
    Poco::Mutex::ScopedLock lock(m_checkLock);
    SignatureUpdateDataBase settings = settingsView();
    std::unique_ptr<AUpdateSslSession> session;
    // The engine kind decides which session class, and with it which update service, is asked.
    // Kinds outside these two groups are refused.
    if (type == Kind::BitDefender || type == Kind::BitDefender64Bit || type == Kind::BitDefenderArm64)
        session = std::make_unique<BDUpdateSslSession>();
    else if (type == Kind::Veltra)
        session = std::make_unique<VLUpdateSslSession>();
    if (!session) {
        m_logger.error(Poco::format("invalid UpdateType %?d", static_cast<int>(type)));
        return false;
    }
    // The session needs the credentials in plain text, unlike the tool, which gets them scrambled
    // as stored.
    session->setUserName(UglyCryptor::Decrypt(settings.userName()));
    session->setPassWord(UglyCryptor::Decrypt(settings.password()));
    session->setRegion(settings.region());
    session->ISOLanguageCode(settings.languageOrDefault());
    if (settings.proxyActivated()) {
        session->setProxyHost(settings.proxyAddress());
        session->setProxyPort(static_cast<int>(settings.proxyPort()));
        session->setProxyUserName(UglyCryptor::Decrypt(settings.proxyUserName()));
        session->setProxyPassWord(UglyCryptor::Decrypt(settings.proxyPassword()));
    }
    session->setComputerId(std::to_string(static_cast<std::uint32_t>(UniqueMachineIdentifier::ComputerID())));
    session->ProductName(UniqueMachineIdentifier::B2CProductName());
    session->ProductVersion(PACKAGE_VERSION);
    session->ComputerName(SystemInfoCollect::ComputerName());
    session->OperatingSystem(SystemInfoCollect::OsName());
    session->OperatingSystemVersion(SystemInfoCollect::OsVersion());
    const std::string client = UniqueMachineIdentifier::ClientID();
    // Without a client ID the server is not contacted at all, and the status keeps its former
    // value.
    if (client.empty()) {
        m_logger.information("cannot get client ID");
        return false;
    }
    session->ClientID(client);

    auto status = m_settings ? m_settings->Setting(GroupId::CSUS) : nullptr;
    if (!status) {
        m_logger.error("signature update status is not initialized");
        return false;
    }
    const unsigned int count = static_cast<unsigned int>(status->getSettingsCount());
    unsigned int index = 0;
    // Stops at the element of this engine kind, or at the element count when there is none. In
    // that case no installed version is sent with the question.
    while (index < count && status->getRepeatedInt32(EngineIdKey, index, 0) != type)
        ++index;
    if (index < count) {
        const std::string installed = status->getRepeatedString(UpdateServerVersionKey, index, "");
        // With no version recorded the session keeps its own starting value instead of being given
        // an empty one.
        if (!installed.empty()) {
            session->setVersion(installed);
            m_logger.information(Poco::format("set current signature version %s", installed));
        }
    }
    // The daemon's stop ends the question: an update server that hangs must not hold it.
    session->setAbortSignal(m_options.peers.stop);
    if (!session->connectToServer()) {
        // A connection broken off by the daemon's stop is expected and logged as information, not
        // as an error.
        if (m_options.peers.Stopped())
            m_logger.information("the question to the update server was broken off: the daemon stops");
        else
            m_logger.error("cannot connect to update server");
        return false;
    }
    const int code = session->requestVersion();
    // An answer that arrives during the stop may stem from the broken-off question, so it is
    // thrown away before it can reach the status.
    if (m_options.peers.Stopped())
        return false;
    status->setRepeatedInt32(StatusKey, index, code);
    // Code 0 is the server's answer that newer signatures exist; other codes count as none
    // available.
    return code == 0;
}

int SignatureUpdate::ResultFromOutput(const std::string& output)
{
    // The daemon's own results: a printed one must not pass for success, for "starting"
    // (which freezes the refresh and the GUI's update button) or for "nothing to do".
    static const std::set<unsigned> Reserved{0, ResultDone, StatusStarting, ResultNotConnected, ResultNothingToDo};
    unsigned value = 0;
    // "7" gives 7, while an empty text, "abc" and the reserved "2" give 102. So does "3000000000",
    // which fits an unsigned value but not the int returned. ResultFailed needs no place in the
    // set, as a printed 102 ends as 102 either way.
    if (output.empty() || !Poco::NumberParser::tryParseUnsigned(output, value, ',') || value > INT_MAX ||
        Reserved.count(value) != 0)
        return ResultFailed;
    return static_cast<int>(value);
}

// Returns ResultDone or a failure code and leaves writing the status to the caller. For the update
// servers it relies on the members that EmptyUserNameOrPassword filled.
int SignatureUpdate::CallVlAVupdate(const std::string& engine, UpdateSourceEnum source)
{
    const std::string path = Veltra::ProgramInfo::VlavupdatePath().toString();
    m_logger.warning(Poco::format("vlavupdate path : %s", path));
    if (!FileExists(path)) {
        m_logger.error(Poco::format("vlavupdate does not exists: %s", path));
        return ResultFailed;
    }
    std::vector<std::string> arguments;
    ChildCredentials::Values credentials;
    if (source == UPDATE_SOURCE_MANAGEMENT_SERVER) {
        // The management server as source needs neither account nor proxy, so the tool gets this
        // switch and the engine name and no credentials.
        arguments.push_back("--HQSUpdate=on");
    } else if (source == UPDATE_SOURCE_UPDATE_SERVERS) {
        // The line feeds are removed from the members themselves, so the call for the next engine
        // finds none left.
        for (std::string* text : {&m_userName, &m_password, &m_proxyUserName, &m_proxyPassword})
            RemoveLineFeeds(*text);
        // Scrambled as stored; handed over in the environment, which other users cannot
        // read, instead of on the command line.
        arguments.push_back("--Encrypted=on");
        credentials["Username"] = m_userName;
        credentials["Password"] = m_password;
        arguments.push_back("--Language=" + m_language);
        // The port goes along only with a host. The proxy account is tested by itself below, and a
        // password without a user name is not passed on.
        if (!m_proxyHost.empty()) {
            arguments.push_back("--ProxyHost=" + m_proxyHost);
            arguments.push_back("--ProxyPort=" + m_proxyPort);
        }
        if (!m_proxyUserName.empty()) {
            credentials["ProxyUser"] = m_proxyUserName;
            credentials["ProxyPassword"] = m_proxyPassword;
        }
    } else {
        m_logger.error("no Update source provided");
        return ResultFailed;
    }
    // The section name comes last, after the options.
    arguments.push_back(engine);
    // Looked at right before the start, so the engines left over when the daemon stops end here as
    // failed. A stop that comes later reaches the tool through its stop signal or Close.
    if (m_stopped || m_options.peers.Stopped()) {
        m_logger.warning(Poco::format("update %s not run: the daemon stops", engine));
        return ResultFailed;
    }
    std::map<std::string, std::string> environment;
    // All credentials travel in one encoded variable, which is left out altogether when there are
    // none.
    if (!credentials.empty())
        environment[ChildCredentials::VariableName] = ChildCredentials::Encode(credentials);

    const ChildProcess::Result run = m_tool.Run(path, arguments, environment);
    // Exit code 0 alone means success; the output is then not looked at.
    if (run.exitedWith(0)) {
        m_logger.warning(Poco::format("update %s successfully.", engine));
        return ResultDone;
    }
    // Only a tool that ended by itself has a result code to give; one that could not
    // start, was killed, ran past the limit or was ended by the daemon's stop failed
    // without one.
    const int result = run.ending == ChildProcess::Ending::Exited ? ResultFromOutput(run.output) : ResultFailed;
    // A stop returns before the version refresh below, which would put questions to the scan
    // server while the daemon is ending.
    if (run.ending == ChildProcess::Ending::Stopped) {
        m_logger.warning(Poco::format("update %s broken off: the daemon stops (vlavupdate %s), result %d", engine,
                                      run.describe(), result));
        return result;
    }
    m_logger.error(Poco::format("update %s failed.", engine));
    m_logger.error(Poco::format("vlavupdate for %s: %s, result %d", engine, run.describe(), result));
    // After a failure the versions are read again, so that the status follows what the engines
    // report now.
    RetrieveSignatureVersion();
    return result;
}

void SignatureUpdate::SetStatus(std::shared_ptr<ISettings>& status, int value, bool refresh)
{
    // The time stamp is that of the last successful update: the management server and the
    // command-line client show it as such, and the hourly schedule takes its minute from
    // it. A failed run leaves it as it was.
    const bool success = value == ResultDone;
    // Stays empty after a failed run and also when the clock cannot be read. The result is then
    // stored without touching the old stamp.
    std::string time;
    if (success) {
        try {
            time = NowIso8601();
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("Can not get time of day due to %s", e.displayText()));
        }
    }
    // At least one round is made, so that a status without elements still receives the result in
    // element 0.
    const unsigned int count = static_cast<unsigned int>(std::max<std::size_t>(status->getSettingsCount(), 1));
    for (unsigned int i = 0; i < count; ++i) {
        const int stored = status->getRepeatedInt32(StatusKey, i, 0);
        const std::string stamp = status->getRepeatedString(LastUpdateKey, i, "");
        // A repeated identical result keeps the time of its first report.
        if (!refresh && stored == value && stored != 0 && !stamp.empty())
            continue;
        status->setRepeatedInt32(StatusKey, i, value);
        if (!time.empty())
            status->setRepeatedString(LastUpdateKey, i, time);
    }
}

// Besides testing, it copies what the tool calls need into the members, and it does so completely
// even when the answer is true. The credentials stay scrambled here.
bool SignatureUpdate::EmptyUserNameOrPassword(SignatureUpdateDataBase& settings)
{
    m_userName = settings.userName();
    m_password = settings.password();
    m_region = settings.region();
    m_language = settings.languageOrDefault();
    if (settings.proxyActivated()) {
        m_proxyHost = settings.proxyAddress();
        m_proxyPort = std::to_string(settings.proxyPort());
        m_proxyUserName = settings.proxyUserName();
        m_proxyPassword = settings.proxyPassword();
    } else {
        // Cleared so that a proxy switched off since the last run is not passed to the tool again.
        m_proxyHost.clear();
        m_proxyPort.clear();
        m_proxyUserName.clear();
        m_proxyPassword.clear();
    }
    return m_userName.empty() || m_password.empty();
}
