// The settings and status commands of the command socket.
#include "vlavclientd/Administrators.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/PasswordView.h"
#include "vlavclientd/ProtectedSettings.h"
#include "vlavclientintf/ConfigSettingParser.h"
#include "vlavclientintf/FileSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/LogText.h"
#include "vlutil/SystemPath.h"

#include <Poco/AutoPtr.h>
#include <Poco/Format.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <algorithm>
#include <sstream>

using namespace VELTRA;

std::string CommandTask::groupText(unsigned int group)
{
    if (!m_settings)
        return {};
    if (peerIsRoot())
        return m_settings->toString(group);
    // Users other than root never receive a password (see PasswordView).
    auto stored = m_settings->Setting(group);
    if (!stored)
        return {};
    std::optional<std::string> text = stored->toString();
    // A user who may not change the machine's protection sees its permissions withdrawn.
    if ((group == GroupId::CSCF || group == GroupId::SSCF) && !mayChangeProtection())
        text = ProtectedSettings::LockedView(*text, group == GroupId::SSCF);
    if (text)
        text = PasswordView::instance().ForUser(*text);
    return text ? FastBase64::Encode(*text) : std::string();
}

bool CommandTask::mayChangeProtection()
{
    if (!m_mayChangeProtection)
        m_mayChangeProtection = m_peerUid && Administrators::MayChangeProtection(m_settings.get(), *m_peerUid);
    return *m_mayChangeProtection;
}

void CommandTask::refuseProtectedChange(const std::vector<std::string>& keys)
{
    std::string names;
    for (const auto& key : keys)
        names += (names.empty() ? "" : ",") + key;
    const std::string word = CommandWord(m_command);
    m_logger.warning(Poco::format("%s refused for user %s: it changes %s, which only root and administrators may",
                                  word.substr(0, word.size() - 1),
                                  m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown"), names));
}

void CommandTask::replyGroup(unsigned int group, const char* emptyMessage, const std::string& sendFailure)
{
    const std::string text = groupText(group);
    if (text.empty()) {
        if (emptyMessage)
            m_logger.error(emptyMessage);
        return;
    }
    if (m_socket->Send(text) < 1)
        m_logger.error(sendFailure);
}

void CommandTask::notify(unsigned int module)
{
    if (m_host)
        m_host->notify_modules(ModuleId::UICN, module, REASON_SETTINGS_STORED, nullptr);
}

std::shared_ptr<ISettings> CommandTask::storeGroup(unsigned int group, const char* emptyMessage,
                                                   const std::string& parseFailure,
                                                   std::initializer_list<unsigned int> modules, bool protectsMachine)
{
    if (m_payload.empty()) {
        if (emptyMessage)
            m_logger.error(emptyMessage);
        return {};
    }
    if (!m_settings)
        return {};
    keepUnchangedPasswords(group);
    if (protectsMachine && !mayChangeProtection()) {
        // Taken only as it is stored: a front end that sends back what it was shown.
        auto stored = m_settings->Setting(group);
        const auto changed =
            stored ? ProtectedSettings::ReplacementChanges(*stored, FastBase64::Decode(m_payload))
                   : std::vector<std::string>{"(no stored settings)"};
        if (!changed.empty()) {
            refuseProtectedChange(changed);
            return {};
        }
    }
    auto result = m_settings->ParseMessage(group, m_payload);
    if (!result) {
        m_logger.error(parseFailure);
        return {};
    }
    for (unsigned int module : modules)
        notify(module);
    return result;
}

void CommandTask::keepUnchangedPasswords(unsigned int group)
{
    // A page sends back what it was given: masked and hashed passwords stand for the
    // stored ones. The text is left alone when it does not decode or cannot be taken
    // apart; the group's parser then refuses it.
    std::string text = FastBase64::Decode(m_payload);
    if (text.empty())
        return;
    if (!peerIsRoot() && !m_payloadRescrambled) {
        m_payloadRescrambled = true;
        if (const auto own = PasswordView::FromUser(text); own && *own != text) {
            text = *own;
            m_payload = FastBase64::Encode(text);
        }
    }
    auto stored = m_settings->Setting(group);
    if (const auto kept = PasswordView::KeepUnchanged(text, stored.get()); kept && *kept != text)
        m_payload = FastBase64::Encode(*kept);
}

void CommandTask::processGetConfig()
{
    // The configuration carries the option password: the send failure names no text.
    replyGroup(GroupId::CSCF, "Empty response", Poco::format("failed to send %s", std::string()));
}

void CommandTask::processGetSOAConfig()
{
    replyGroup(GroupId::CSOA, "faile to serialize SOA config", "failed to send SOA config");
}

void CommandTask::processGetSODConfig()
{
    replyGroup(GroupId::CSOD, "faile to serialize SOD configure", "failed to SOD configure");
}

void CommandTask::processGetSigUpdateSetting()
{
    replyGroup(GroupId::CSUP, "Failed to serialize signature update setting",
               "Failed to send signature update setting");
}

void CommandTask::processGetPGMUpdateSetting()
{
    replyGroup(GroupId::CPUP, "Failed to serialize program update setting", "Failed to send program update setting");
}

void CommandTask::processGetHQSSOAConfig()
{
    replyGroup(GroupId::SSOA, nullptr, "failed to send HQS SOA config");
}

void CommandTask::processGetStatus()
{
    replyGroup(GroupId::CSTA, "empty response for the status", "failed to send status");
}

void CommandTask::processGetSigUpdateStatus()
{
    replyGroup(GroupId::CSUS, "Failed to serialize signature update status", "Failed to send signature update status");
}

void CommandTask::processGetPGMUpdateStatus()
{
    replyGroup(GroupId::CPUS, nullptr, "can not send program update status");
}

void CommandTask::processGetHQSSigUpdateSetting()
{
    replyGroup(GroupId::SSUP, "can not serialize HQS signature update setting",
               "can not send HQS signature update setting");
}

void CommandTask::processGetHQSConfig()
{
    auto server = m_settings ? m_settings->Setting(GroupId::SSCF) : nullptr;
    if (!server) {
        m_logger.error("Stable configuration nullptr pointer");
        return;
    }
    // A machine updated only by the single engine "ZOVU" leaves updates to the
    // management server: the user's update permission is withdrawn for every reader.
    auto status = m_settings->Setting(GroupId::CSUS);
    if (status && status->getSettingsCount() == 1) {
        auto element = status->getSettingByPos(0);
        if (element && element->getString(UpdateStatusSettingKeys.at(0), "") == "ZOVU")
            server->setBool(PermissionSettingKeys.at(2), false);
    }
    const std::string text = withServerAddress(groupText(GroupId::SSCF));
    if (text.empty()) {
        m_logger.error("failed to serialize the hqs stable configuration");
        return;
    }
    if (m_socket->Send(text) < 1)
        m_logger.error(Poco::format("failed to send response %s", std::string()));
}

std::string CommandTask::withServerAddress(const std::string& base64Text)
{
    // Until the agent has passed on the management server's configuration, the server the
    // machine is pointed at is the one of hqs.cfg (which users may not read): the front
    // ends show it. Only the address, in the answer; nothing is stored.
    const std::string& mainKey = HQSInfoKeys.at(0);
    auto view = ConfigSettingParser::CreateConfigSettingPointer();
    if (base64Text.empty() || !view->fromString(FastBase64::Decode(base64Text)))
        return base64Text;
    auto info = view->getSettingByPos(0);
    if (!info || !info->getString(mainKey, "").empty())
        return base64Text;
    std::string configured;
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(
            new Poco::Util::PropertyFileConfiguration(Veltra::SystemPath("/etc/veltra/hqs.cfg")));
        configured = file->getString("MainHQS", "");
    } catch (...) {
    }
    if (configured.empty())
        return base64Text;
    info->setString(mainKey, configured);
    return FastBase64::Encode(view->toString());
}

void CommandTask::processSetConfig()
{
    if (!m_payload.empty() && m_settings && !peerIsRoot()) {
        keepUnchangedPasswords(GroupId::CSCF);
        const bool administrator = mayChangeProtection();
        auto stored = m_settings->Setting(GroupId::CSCF);
        if (stored) {
            auto changed = ProtectedSettings::ConfigChanges(*stored, FastBase64::Decode(m_payload));
            // An administrator changes them as his permissions allow (the filter below);
            // of the options password the permission to change settings decides.
            if (administrator) {
                const bool password = std::find(changed.begin(), changed.end(), PermissionSettingKeys.at(5)) !=
                                      changed.end();
                changed.clear();
                if (password &&
                    !ClientCommandAccess::UserPermission(*m_settings, ClientCommandAccess::AllowUserSetting))
                    changed.push_back(PermissionSettingKeys.at(5));
            }
            if (!changed.empty())
                return refuseProtectedChange(changed);
        }
        m_payload = ClientCommandAccess::FilterUserConfig(*m_settings, m_payload, administrator);
        if (m_payload.empty()) {
            m_logger.error(Poco::format("Failed to parse %s", std::string()));
            return;
        }
    }
    if (!storeGroup(GroupId::CSCF, "buffer is empty", Poco::format("Failed to parse %s", std::string()),
                    {ModuleId::SUPD, ModuleId::SCOA}))
        return;
    processGetConfig();
}

void CommandTask::processSetHQSConfig()
{
    storeGroup(GroupId::SSCF, "empty input",
               Poco::format("failed to parse message >%s< for stable configuration", std::string()),
               {ModuleId::SUPD, ModuleId::SCOA});
}

void CommandTask::processSetHQSSOAConfig()
{
    storeGroup(GroupId::SSOA, "empty input for HQS SOA configuration", "failed to parse HQS SOA configuration",
               {ModuleId::SCOA});
}

void CommandTask::processSetHQSSigUpdateSetting()
{
    storeGroup(GroupId::SSUP, "empty input for HQS signature update setting",
               "can not serialize HQS signature update setting", {ModuleId::SUPD});
}

void CommandTask::processSetHQSSigUpdateStatus()
{
    storeGroup(GroupId::SSUS, nullptr,
               "failed to parse HQS signature update status (HQS signature version inside)", {});
}

void CommandTask::processSetSigUpdateSetting()
{
    storeGroup(GroupId::CSUP, "empty input for signature update setting", "Failed to parse signature update setting",
               {ModuleId::SUPD}, true);
}

void CommandTask::processSetPGMUpdateSetting()
{
    // The program-update settings decide what the machine installs and when: they are
    // update settings, protected like the signature-update settings.
    storeGroup(GroupId::CPUP, "empty input for program update setting", "can not parse program update setting",
               {ModuleId::PUPD}, true);
}

void CommandTask::processSetSOAConfig()
{
    storeGroup(GroupId::CSOA, "empty input for SOA configuration", "failed to parse SOA configure", {ModuleId::SCOA},
               true);
}

void CommandTask::processSetSODConfig()
{
    storeGroup(GroupId::CSOD, "empty input for SOD configure", "failed to parse SOD configure", {});
}

void CommandTask::processSetStatus()
{
    if (m_payload.empty() || !m_settings)
        return;
    const std::string text = FastBase64::Decode(m_payload);
    auto status = m_settings->Setting(GroupId::CSTA);
    if (status && status->fromString(text))
        m_settings->SaveModuleSetting(GroupId::CSTA, status);
}

void CommandTask::processChangeHQS()
{
    // hqs.cfg holds the management server's credentials: it is replaced atomically with
    // mode 0600, and only when it already exists.
    try {
        const std::string path = Veltra::SystemPath("/etc/veltra/hqs.cfg");
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> file(new Poco::Util::PropertyFileConfiguration(path));
        file->setString("MainHQS", m_payload);
        std::ostringstream out;
        file->save(out);
        WriteFileAtomically(path, out.str());
    } catch (...) {
    }
    if (!m_settings)
        return;
    if (auto status = m_settings->Setting(GroupId::CSTA))
        status->setBool(StatusKeys.at(1), false);
    if (auto config = m_settings->Setting(GroupId::CSCF))
        config->setString(HQSInfoKeys.at(0), m_payload);
}

void CommandTask::processGetModuleVersion()
{
    // The list's change stamps are those of its first reply, so that the same modules and
    // versions give the same text: a reader that polls it sees no change where none was.
    static const long long firstReply = SystemSettingsClock();
    RepeatedSetting list(ModuleVersionKeys, [] { return firstReply; });
    unsigned int next = 0;
    if (m_host) {
        auto onAccess = m_host->get_module_from_id(ModuleId::SCOA);
        if (onAccess && onAccess->is_installed()) {
            list.setRepeatedEnum(ModuleVersionKeys.at(0), 0, 6);
            next = 1;
        }
    }
    auto server = m_settings ? m_settings->Setting(GroupId::SSCF) : nullptr;
    const bool managed = server && !server->getString(HQSInfoKeys.at(0), "").empty();
    list.setRepeatedEnum(ModuleVersionKeys.at(0), next, 1);
    list.setRepeatedString(ModuleVersionKeys.at(1), next, managed ? HQS_PACKAGE_VERSION : PACKAGE_VERSION);
    m_socket->Send(FastBase64::Encode(list.toString()));
}

void CommandTask::processChangeLogLevel()
{
    if (m_payload.empty())
        return;
    try {
        const int level = Poco::Logger::parseLevel(m_payload);
        Poco::Logger::setLevel("", level);
    } catch (const Poco::Exception& e) {
        // The level parser's message repeats the text: both come from the peer.
        m_logger.error(Poco::format("can not parse log level %s : %s", LogText::Clip(m_payload),
                                    LogText::Clip(e.displayText())));
        return;
    }
    // The answer is the level now set, so a client tells a change from a refusal (which
    // gets no answer) whatever the level was before.
    processGetLogLevel();
}

void CommandTask::processGetLogLevel()
{
    static const char* const names[] = {"none",   "fatal",  "critical",    "error", "warning",
                                        "notice", "information", "debug", "trace"};
    const int level = Poco::Logger::root().getLevel();
    m_socket->Send(level >= 0 && level <= 8 ? names[level] : "warning");
}
