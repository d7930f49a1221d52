/*
 * Exchanges settings, status and tasks with the client daemon on a worker thread, so the GUI never
 * waits for the socket in this traffic. slot_setting_changed and the timer push actions into
 * m_queue; run pops them and perform does the exchange. Answers travel back through inGuiThread,
 * where they are parsed into the shared settings objects and announced by signal. SentSettings
 * numbers the pages' sends, so that an answer asked for before a newer send does not overwrite
 * what the user has just changed. update is the exception: it talks to the daemon on its caller's
 * thread.
 */
#include "qtcommon/MessageWorker.h"

#include "qtcommon/SentSettings.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"

#include <QDebug>

using namespace VELTRA;

namespace {

// Codes without work of their own do the timer's refresh; the two on-access reads are
// one piece of work. Equal work is one code, so the queue can merge it.
int workOf(int code)
{
    switch (code) {
    case MessageWorker::SettingActionSendConfig:
    case MessageWorker::SettingActionGetTask:
    case MessageWorker::SettingActionSendSigUpdateConfig:
    case MessageWorker::SettingActionGetUpdateConfig:
    case MessageWorker::SettingActionGetStatus:
    case MessageWorker::SettingActionGetSOAConfig:
    case MessageWorker::SettingActionSendSOAConfig:
    case MessageWorker::SettingActionGetSODConfig:
    case MessageWorker::SettingActionSendSODConfig:
        return code;
    case MessageWorker::SettingActionReloadSOAConfig:
        return MessageWorker::SettingActionGetSOAConfig;
    // Unknown codes land here too, so perform is never left without work for an action.
    default:
        return MessageWorker::SettingActionRefresh;
    }
}

// The settings group a sending action sends; GroupCount for the other actions.
SentSettings::Group sentGroupOf(int code)
{
    switch (code) {
    case MessageWorker::SettingActionSendConfig:
        return SentSettings::Config;
    case MessageWorker::SettingActionSendSigUpdateConfig:
        return SentSettings::SigUpdate;
    case MessageWorker::SettingActionSendSOAConfig:
        return SentSettings::SOA;
    case MessageWorker::SettingActionSendSODConfig:
        return SentSettings::SOD;
    default:
        return SentSettings::GroupCount;
    }
}

// These keys are taken by their position in the table; reordering ReportKeys would make
// parse_reports test other fields.
const std::string& kState = ReportKeys.at(5);
const std::string& kFileName = ReportKeys.at(13);
const std::string& kVirusName = ReportKeys.at(14);

} // namespace

// The parsers take the members, not the parameters, which have been moved from by then. Each
// settings member must therefore stay declared ahead of the parser that uses it, since members are
// initialised in the order of their declaration.
MessageWorker::MessageWorker(std::shared_ptr<ConfigSetting> config, std::shared_ptr<JobSetting> jobs,
                             std::shared_ptr<UpdateSetting> sigUpdateSetting,
                             std::shared_ptr<UpdateSetting> pgmUpdateSetting,
                             std::shared_ptr<UpdateStatusSetting> sigUpdateStatus,
                             std::shared_ptr<UpdateStatusSetting> pgmUpdateStatus,
                             std::shared_ptr<ScanProfileSetting> sodProfile,
                             std::shared_ptr<ScanProfileSetting> soaProfile, QObject* parent, Options options)
    : QThread(parent)
    , m_config(std::move(config))
    , m_configParser(m_config, nullptr, nullptr)
    , m_jobs(std::move(jobs))
    , m_jobParser(m_jobs)
    , m_sigUpdateSetting(std::move(sigUpdateSetting))
    , m_sigUpdateSettingParser(m_config, m_sigUpdateSetting, nullptr, nullptr)
    , m_pgmUpdateSetting(std::move(pgmUpdateSetting))
    , m_pgmUpdateSettingParser(m_config, m_pgmUpdateSetting, nullptr, nullptr)
    , m_sigUpdateStatus(std::move(sigUpdateStatus))
    , m_sigUpdateStatusParser(m_sigUpdateStatus, nullptr, nullptr)
    , m_pgmUpdateStatus(std::move(pgmUpdateStatus))
    , m_pgmUpdateStatusParser(m_pgmUpdateStatus, nullptr, nullptr)
    , m_sodProfile(std::move(sodProfile))
    , m_sodParser(m_config, m_sodProfile, nullptr, nullptr)
    , m_soaProfile(std::move(soaProfile))
    , m_soaParser(m_config, m_soaProfile, nullptr, nullptr)
    , m_queue(std::make_shared<ActionQueue>())
    , m_options(std::move(options))
    , m_connector(m_options.socketPath, m_options.exchangeTimeout, m_options.exchangeTimeout)
{
    // The receive time-out bounds each receive; the deadline bounds a whole reply.
    m_connector.SetReadDeadline(m_options.exchangeTimeout);

    // A queued connection finds its argument types by name at run time, so the names registered
    // here must match the spelling used in the signals and slots.
    qRegisterMetaType<std::shared_ptr<ISettings>>("ISettings::ptr_t");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<uint64_t>("uint64_t");
    qRegisterMetaType<MessageWorker::SettingActionType>("SettingActionType");
    qRegisterMetaType<MessageWorker::SettingChangedType>("SettingChangedType");
    qRegisterMetaType<MessageWorker::SettingActionType>();
    qRegisterMetaType<MessageWorker::SettingChangedType>();

    connect(&m_timer, &QTimer::timeout, this, &MessageWorker::slot_timer_timeout);
    // An interval of zero or less leaves the timer off; refreshes then happen only when a slot
    // call asks for one.
    if (m_options.refreshIntervalMs > 0)
        m_timer.start(m_options.refreshIntervalMs);
    // Started last, because run uses the queue, the connector and the parsers at once.
    start(QThread::NormalPriority);
}

MessageWorker::~MessageWorker()
{
    // run leaves its loop only when Pop returns nothing, and the wait below has no limit, so the
    // queue has to be closed first. An exchange under way is still waited for.
    Stop();
    wait();
}

void MessageWorker::Stop()
{
    m_queue->Close();
    // A QTimer may be stopped only from the thread it lives in, so Stop belongs to the GUI thread.
    m_timer.stop();
}

// The text to send is made here, in the caller's thread, and travels with the action, so the
// worker never reads a settings object that a page may be changing. SettingActionSendSOAConfig,
// for example, is queued with the profile text and a number from Begin, which perform hands to End
// after the send. SettingActionReloadSOAConfig becomes SettingActionGetSOAConfig, with no text and
// the number 0.
void MessageWorker::slot_setting_changed(MessageWorker::SettingActionType action)
{
    const int code = workOf(action);
    const SentSettings::Group group = sentGroupOf(code);
    // Begin comes before the push: from here on, answers asked for earlier count as older and are
    // not applied over the page's change.
    const unsigned sent = group == SentSettings::GroupCount ? 0 : SentSettings::Begin(group);
    // A send that will never be performed changes nothing at the daemon.
    if (m_queue->Push({code, payloadOf(code), sent}) == ActionQueue::Closed && sent)
        SentSettings::End(group, sent);
}

// Only queues the refresh; the exchange itself runs on the worker thread.
void MessageWorker::slot_timer_timeout() { m_queue->Push({SettingActionRefresh, {}}, true); }

// Reading actions and missing profiles give an empty text, which the Send methods skip.
std::string MessageWorker::payloadOf(int code)
{
    switch (code) {
    case SettingActionSendConfig:
        return m_configParser.ConfigToString();
    case SettingActionSendSigUpdateConfig:
        return m_sigUpdateSettingParser.SigUpdateSettingToString();
    case SettingActionSendSOAConfig:
        return m_soaProfile ? m_soaParser.ConfigToString(m_soaProfile->ProfileName()) : std::string();
    case SettingActionSendSODConfig:
        return m_sodProfile ? m_sodParser.ConfigToString(m_sodProfile->ProfileName()) : std::string();
    default:
        return {};
    }
}

void MessageWorker::run()
{
    while (auto action = m_queue->Pop()) {
        perform(*action);
        // With this flag set, the task list is read again after each action, whatever the action
        // was.
        if (m_jobListFlag)
            GetTask();
        const auto code = static_cast<SettingActionType>(action->code);
        // Posted after the answers of the same action, and Qt delivers events for one object in
        // the order they were posted. Whoever receives the signal therefore finds those answers
        // already handled.
        inGuiThread([this, code] { emit signal_action_performed(code); });
    }
}

void MessageWorker::perform(const ActionQueue::Action& action)
{
    // A send counts as taken once the daemon has it, before anything is asked again.
    const auto sent = [&action] { SentSettings::End(sentGroupOf(action.code), action.sent); };
    switch (action.code) {
    case SettingActionSendConfig:
        SendConfig(action.payload);
        // Must stand between the send and the read. GetConfig notes the taken count before it
        // asks; with the send still open, its answer would count as older and be dropped. The call
        // is also made when the text was empty, so the number from Begin does not stay open.
        sent();
        GetConfig();
        break;
    case SettingActionGetTask:
        GetTask();
        break;
    case SettingActionSendSigUpdateConfig:
        SendUpdateConfig(action.payload);
        sent();
        break;
    case SettingActionGetUpdateConfig:
        // These three reads are independent: an empty answer to one does not keep the others from
        // being applied.
        GetHQSSigUpdateConfig();
        GetSigUpdateConfig();
        GetPgmUpdateConfig();
        break;
    case SettingActionGetStatus:
        GetStatus();
        break;
    case SettingActionGetSOAConfig:
        GetSOAConfig();
        break;
    case SettingActionSendSOAConfig:
        SendSOAConfig(action.payload);
        sent();
        break;
    case SettingActionGetSODConfig:
        GetSODConfig();
        break;
    case SettingActionSendSODConfig:
        SendSODConfig(action.payload);
        sent();
        break;
    default:
        GetStatus();
        GetConfig();
        break;
    }
}

void MessageWorker::inGuiThread(std::function<void()> work)
{
    // Queued to this object, which lives in the GUI thread; dropped if it goes first.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Notes how far the daemon has taken the pages' sends of a group. Call it before the question goes
// out; noted afterwards, the count could include a send that the answer does not reflect.
MessageWorker::Asked MessageWorker::AskedNow(int sentGroup)
{
    return {sentGroup, SentSettings::Taken(static_cast<SentSettings::Group>(sentGroup))};
}

// Runs on the worker thread and passes an answer on only when there is something new in it.
// m_recorded and m_recordedTaken are used on this thread alone and need no lock, while parse
// touches the settings objects and so runs in the GUI thread.
void MessageWorker::applyChanged(Recorded slot, std::string answer, std::function<bool(const std::string&)> parse,
                                 SettingChangedType changed, Asked asked)
{
    // After the daemon took a page's send, its answer is applied also when it is the text
    // recorded before: the daemon may have refused the change, and the page's copy then
    // has to show again what the daemon keeps.
    const bool sentSince = asked.group != NoSentGroup && asked.taken != m_recordedTaken[slot];
    // Suppose "A" was recorded at taken count 3. "A" again at count 3 is skipped, "A" at count 4
    // is applied, and "B" is applied at either count. An empty answer leaves the record as it was.
    if (answer.empty() || (answer == m_recorded[slot] && !sentSince))
        return;
    // Recorded before it is parsed: an answer the parser refuses is not tried again
    // until the daemon's answer changes.
    m_recorded[slot] = answer;
    // Kept for each slot, not for each group: HQSConfig and Config share one group, and a common
    // count would let the first answer use up the send before the second is compared. The count
    // also rescues an answer that is recorded here but dropped below as older: after the send is
    // taken the count differs, so the same text gets through.
    m_recordedTaken[slot] = asked.taken;
    inGuiThread([this, answer = std::move(answer), parse = std::move(parse), changed, asked] {
        // Older than what a page sent since it was asked for: not applied (the next
        // answer, asked once the daemon has taken the send, is).
        if (asked.group != NoSentGroup &&
            SentSettings::Older(static_cast<SentSettings::Group>(asked.group), asked.taken))
            return;
        // An answer the parser refuses raises no signal.
        if (parse(answer))
            emit signal_configuration_received(changed);
    });
}

void MessageWorker::GetConfig()
{
    // A statement of its own, because the order in which call arguments are evaluated is not fixed
    // and the count has to be noted before the question. Both configuration reads use this one
    // count.
    const Asked config = AskedNow(SentSettings::Config);
    applyChanged(HQSConfig, m_connector.GetHQSConfig(),
                 [this](const std::string& a) { return m_configParser.ParseHQSConfig(a); }, SettingChangedConfig,
                 config);
    applyChanged(Config, m_connector.GetConfig(),
                 [this](const std::string& a) { return m_configParser.ParseConfig(a); }, SettingChangedConfig, config);
    // No sending action belongs to the module versions or the two update states, so from here they
    // are compared by text alone.
    applyChanged(ModuleVersion, m_connector.GetModuleVersion(),
                 [this](const std::string& a) { return m_configParser.ParseModuleVersion(a); }, SettingChangedConfig);
    applyChanged(SigUpdateStatus, m_connector.GetSigUpdateStatus(),
                 [this](const std::string& a) { return m_sigUpdateStatusParser.ParseSigUpdateStatus(a); },
                 SettingChangedSigUpdateStatus);
    applyChanged(PgmUpdateStatus, m_connector.GetPGMUpdateStatus(),
                 [this](const std::string& a) { return m_pgmUpdateStatusParser.ParsePgmUpdateStatus(a); },
                 SettingChangedPgmUpdateStatus);
    // Its answer belongs to another group of sends, so it notes a count of its own.
    GetSigUpdateConfig();
}

void MessageWorker::GetSigUpdateConfig()
{
    const Asked asked = AskedNow(SentSettings::SigUpdate);
    applyChanged(SigUpdateSetting, m_connector.GetSigUpdateSetting(),
                 [this](const std::string& a) { return m_sigUpdateSettingParser.ParseSigUpdateSetting(a); },
                 SettingChangedSigUpdateSetting, asked);
}

void MessageWorker::GetPgmUpdateConfig()
{
    // The parse method has the same name as for the other update setting, but this parser was
    // built over m_pgmUpdateSetting and fills that object.
    applyChanged(PgmUpdateSetting, m_connector.GetPgmUpdateSetting(),
                 [this](const std::string& a) { return m_pgmUpdateSettingParser.ParseSigUpdateSetting(a); },
                 SettingChangedPgmUpdateSetting);
}

// Does not go through applyChanged: nothing is recorded, so an unchanged answer is parsed and
// announced again each time it is asked for. GetSODConfig and GetSOAConfig work the same way.
void MessageWorker::GetHQSSigUpdateConfig()
{
    const unsigned taken = SentSettings::Taken(SentSettings::SigUpdate);
    std::string answer = m_connector.GetHQSSigUpdateSetting();
    if (answer.empty())
        return;
    inGuiThread([this, answer = std::move(answer), taken] {
        if (!SentSettings::Older(SentSettings::SigUpdate, taken) &&
            m_sigUpdateSettingParser.ParseHQSSigUpdateSetting(answer))
            emit signal_configuration_received(SettingChangedHQSSigUpdateSetting);
    });
}

void MessageWorker::GetSODConfig()
{
    const unsigned taken = SentSettings::Taken(SentSettings::SOD);
    std::string answer = m_connector.GetSODConfig();
    // No answer leaves the profile as it stands.
    if (answer.empty())
        return;
    inGuiThread([this, answer = std::move(answer), taken] {
        if (!SentSettings::Older(SentSettings::SOD, taken) && m_sodParser.ParseConfig(ScanProfileSettingParser::ProfileTypeLocal, answer))
            emit signal_configuration_received(SettingChangedSODConfig);
    });
}

void MessageWorker::GetSOAConfig()
{
    // Noted once before both questions, so a page's send during either exchange makes the pair too
    // old to apply.
    const unsigned taken = SentSettings::Taken(SentSettings::SOA);
    std::string server = m_connector.GetHQSSOAConfig();
    std::string local = m_connector.GetSOAConfig();
    if (server.empty() && local.empty())
        return;
    inGuiThread([this, server = std::move(server), local = std::move(local), taken] {
        if (SentSettings::Older(SentSettings::SOA, taken))
            return;
        // An empty answer is not parsed. If the server's is empty and the local one is accepted,
        // the result is still one signal; two accepted answers give one as well.
        bool accepted = !server.empty() && m_soaParser.ParseConfig(ScanProfileSettingParser::ProfileTypeHQS, server);
        // The local layer is read as well when the server's was taken.
        if (!local.empty() && m_soaParser.ParseConfig(ScanProfileSettingParser::ProfileTypeLocal, local))
            accepted = true;
        if (accepted)
            emit signal_configuration_received(SettingChangedSOAConfig);
    });
}

// Unlike applyChanged, this records empty answers too, which is how the loss and the return of the
// daemon are both noticed. For the answers "S", "", "", "S", the second and the fourth count as
// changes and the third does not, although the fourth has the text of the first.
void MessageWorker::GetStatus()
{
    std::string answer = m_connector.GetStatus();
    // Two empty answers are equal: a daemon that stays away is announced once.
    const bool changed = answer != m_recorded[Status];
    if (changed)
        m_recorded[Status] = answer;
    inGuiThread([this, answer = std::move(answer), changed] {
        // The running state is set on each answer, changed or not; only the parsing and the signal
        // depend on a change.
        if (m_config)
            m_config->IsVlavclientdRunning(answer.empty() ? ConfigSetting::STATUS_NO : ConfigSetting::STATUS_YES);
        if (!changed)
            return;
        if (answer.empty()) {
            qDebug() << "MessageWorker::GetStatus() the client daemon does not answer";
            emit signal_configuration_received(SettingChangedStatus);
        } else if (m_configParser.ParseStatus(answer)) {
            emit signal_configuration_received(SettingChangedStatus);
        }
    });
}

void MessageWorker::GetTask()
{
    if (!m_jobs)
        return;
    std::string answer = m_connector.GetTask();
    inGuiThread([this, answer = std::move(answer)] {
        // ParseTask only adds, so jobs the daemon no longer lists would stay without this.
        // Clearing and filling happen in one call in the GUI thread, so other code on that thread
        // never sees the lists half filled. An empty answer leaves both lists empty and is
        // announced too.
        m_jobs->ClearJobMap(JobMap_HQS);
        m_jobs->ClearJobMap(JobMap_Local);
        m_jobParser.ParseTask(answer);
        emit signal_configuration_received(SettingChangedTaskList);
    });
}

void MessageWorker::SendConfig(const std::string& text)
{
    if (text.empty())
        return;
    // The daemon replies with what it stored; the following read brings it in.
    m_connector.SyncConfig(text);
}

void MessageWorker::SendUpdateConfig(const std::string& text)
{
    // Empty when the user may not change the update settings.
    if (!text.empty())
        m_connector.SendSigUpdateConfig(text);
}

// The daemon stores a profile without confirming it; the next read shows what it kept.
void MessageWorker::SendSOAConfig(const std::string& text)
{
    if (!text.empty())
        m_connector.SendSOAConfig(text);
}

void MessageWorker::SendSODConfig(const std::string& text)
{
    if (!text.empty())
        m_connector.SendSODConfig(text);
}

void MessageWorker::update()
{
    // A connector of its own, since m_connector is in use by the worker thread. The caller is
    // blocked for the length of these exchanges.
    VLAVClientConnector connector(m_options.socketPath, m_options.exchangeTimeout, m_options.exchangeTimeout);
    connector.SetReadDeadline(m_options.exchangeTimeout);
    const std::string text = m_configParser.ConfigToString();
    if (!text.empty()) {
        // Counted like a page's send, so the worker drops configuration answers it had asked for
        // before this one.
        const unsigned sent = SentSettings::Begin(SentSettings::Config);
        connector.SyncConfig(text);
        SentSettings::End(SentSettings::Config, sent);
    }
    // Comes after the configuration, so the daemon has the current settings before it is told to
    // update. It is also asked when there was no text to send.
    connector.SigUpdate();
}

// Splits the text as ParseTask does and emits a signal for each report that is complete: it must
// decode, have a state other than 0 and name both a virus and a file. Of three pieces whose second
// has state 0, the first and third are passed on. The signal is emitted on the caller's thread.
void MessageWorker::parse_reports(std::string text)
{
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(JobSettingParser::EntrySeparator, begin);
        if (end == std::string::npos)
            end = text.size();
        // A new object for each piece, so no value of the previous report can fill a gap in this
        // one.
        MapSetting report(ReportKeys);
        if (end > begin && report.fromString(FastBase64::Decode(text.substr(begin, end - begin))) &&
            report.getUInt32(kState, 0) != 0 && !report.getString(kVirusName, "").empty() &&
            !report.getString(kFileName, "").empty())
            emit signal_receiveReport(QString::fromStdString(report.toString()));
        begin = end + 1;
    }
}
