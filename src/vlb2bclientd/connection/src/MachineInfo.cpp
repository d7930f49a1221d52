// The machine information of a synchronisation: hardware, operating system, network
// identity, the agent's version, the installed modules, the program-update state and the
// engines' signature versions, posted to "veltra/hqs/api/linux/machine".
#include "vlb2bclientd/HQSConnect.h"

#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/NetworkIdentity.h"

#include "b2bconnect/HqsConnectWrapper.h"
#include "managementproto/ProtoEnum.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavclientintf/VLDateTimeParser.h"
#include "vlavcommon/SystemInfoCollect.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>

namespace B2B {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using VELTRA::ProtoEnum::SetEnumChecked;
using VELTRA::UpdateStatusSettingKeys;

const std::string HQSConnect::MachinePath = "veltra/hqs/api/linux/machine";

namespace {

// Engine name whose elements count as engine 18 whatever their id.
const std::string ZovuEngine = "ZOVU";
constexpr int ZovuEngineId = 18;
// A signature-update status other than success (0) and error (2) is reported as this.
constexpr unsigned int OtherSigUpdateStatus = 102;

// The settings group holds parallel lists: index i under each key describes one engine. A null
// group counts as an empty one and adds neither a status nor a version.
void AddSignatureVersions(const std::shared_ptr<VELTRA::ISettings>& status, pb::MachineInfoMsg& message,
                          Poco::Logger& logger)
{
    auto* update = message.mutable_signature_update();
    const unsigned int count = status ? static_cast<unsigned int>(status->getSettingsCount()) : 0;
    logger.information(Poco::format("signature count %u", count));
    // The overall status is read from index 0 alone. With an empty group it stays unset, which the
    // check after the loop relies on to leave it unset.
    if (count > 0)
        update->set_sig_update_status(status->getRepeatedUInt32(UpdateStatusSettingKeys.at(3), 0, 0));
    for (unsigned int i = 0; i < count; ++i) {
        int engine = status->getRepeatedInt32(UpdateStatusSettingKeys.at(1), i, -1);
        const std::string name = status->getRepeatedString(UpdateStatusSettingKeys.at(0), i, "");
        const std::string signatureTime = status->getRepeatedString(UpdateStatusSettingKeys.at(7), i, "");
        // The name wins over the stored number, so this has to come before the range check: an
        // element with this name and no id starts as -1, becomes 18 and is kept.
        if (name == ZovuEngine)
            engine = ZovuEngineId;
        // A missing id reads as -1. Such elements, and those with id 0, are left out before
        // add_versions(), so no blank entry is sent for them.
        if (engine < 1)
            continue;
        std::string version = status->getRepeatedString(UpdateStatusSettingKeys.at(2), i, "");
        auto* entry = update->mutable_signature()->add_versions();
        entry->set_engine(engine);
        // The signature date is joined to the version text: version "1.2" with a time of 5 March
        // 2024 becomes "1.2 (05.03.2024)". Without a version or a time, or when the version is
        // just the engine name, the text stays as stored.
        if (!version.empty() && !signatureTime.empty() && version != ZovuEngine) {
            try {
                const Poco::DateTime signed_ =
                    VLDateTimeParser(Poco::DateTimeFormat::ISO8601_FORMAT).parse(signatureTime);
                version += " (" + Poco::DateTimeFormatter::format(signed_, "%d.%m.%Y") + ")";
            } catch (const Poco::Exception& e) {
                // The version is extended only after parsing and formatting have succeeded, so
                // after a failure the entry still goes out with the plain version and the unparsed
                // time.
                logger.error(Poco::format("Error formatting engine update timestamp: %s", e.displayText()));
            }
        }
        entry->set_version(version);
        entry->set_timestamp(signatureTime);
        // The message has one such field for all engines. Each non-empty value replaces the one
        // before, so the last in list order stays; the times are not compared.
        const std::string lastSuccess = status->getRepeatedString(UpdateStatusSettingKeys.at(4), i, "");
        if (!lastSuccess.empty())
            update->mutable_signature()->set_last_successful_update_timestamp(lastSuccess);
    }
    // Statuses 0 and 2 pass unchanged, while 1 or 5, for example, is sent as 102.
    if (update->has_sig_update_status() && update->sig_update_status() != 0 && update->sig_update_status() != 2)
        update->set_sig_update_status(OtherSigUpdateStatus);
}

} // namespace

void HQSConnect::QuerySystemInfo(MachineInfoMsg& message) const
{
    auto* hardware = message.mutable_hardware();
    hardware->set_cpu_name(SystemInfoCollect::CpuIdentifier());
    hardware->set_cpu_identifier(SystemInfoCollect::CpuIdentifier());
    hardware->set_cpu_vendor(SystemInfoCollect::CpuVendor());
    hardware->set_cpu_speed_mhz(SystemInfoCollect::CpuSpeedMhz());
    hardware->set_memory_mb(SystemInfoCollect::MemorySizeMb());
    // The size is a signed number. Cast without the lower bound of 0, a size of -1 would be sent
    // as 4294967295 MB.
    hardware->set_disk_mb(static_cast<std::uint32_t>(std::max(0, SystemInfoCollect::DiskSizeMb())));
    auto* os = message.mutable_os();
    os->set_os_name(SystemInfoCollect::OsName());
    os->set_os_version(SystemInfoCollect::OsVersion());
    os->set_os_distribution(SystemInfoCollect::Distribution());
    os->set_kernel_version(SystemInfoCollect::KernelVersion());
}

// The client address comes from the module's own connection(), not from the connection that
// send_machine_info() posts over. It tells ChooseNetworkIdentity() which interface to report; when
// it is empty, the choice is made without it.
void HQSConnect::QueryNetworkInfo(MachineInfoMsg& message) const
{
    const auto own = connection();
    const std::string client = own ? own->ipaddress() : std::string();
    m_logger.information(Poco::format("Client IP address: %s", client));
    if (client.empty())
        m_logger.warning("hqs_connector::QueryNetworkInfo() HQS connection has no client IP address set.");
    // Declared outside the try block so that a failure while listing or choosing leaves it as
    // constructed. The network part is then still filled from it and the rest of the message is
    // posted.
    NetworkIdentity identity;
    try {
        identity = ChooseNetworkIdentity(LocalInterfaces(), client);
    } catch (const Poco::Exception& e) {
        m_logger.error(
            Poco::format("hqs_connector::QueryNetworkInfo() Error parsing network interface: %s", e.displayText()));
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("hqs_connector::QueryNetworkInfo() Error parsing network interface: %s",
                                    std::string(e.what())));
    }
    auto* network = message.mutable_network();
    network->set_ipv4(identity.ipv4);
    network->set_subnet_mask(identity.subnetMask);
    network->set_ipv6(identity.ipv6);
    network->set_mac_addr(identity.mac);
}

// Collects everything first and posts it once at the end. The result is true only for ResultOk; a
// null connection returns false before anything is collected, and an exception from the post
// becomes false as well.
bool HQSConnect::send_machine_info(VELTRA::HQSSrvConnection* connection)
{
    if (!connection)
        return false;
    pb::MachineInfoMsg message;
    QuerySystemInfo(message);
    QueryNetworkInfo(message);
    auto* client = message.mutable_client();
    message.mutable_signature_update();

    // Yields null when there is no settings manager. Each use below copes with that, so the
    // message then simply lacks the values kept in settings.
    const auto group = [this](unsigned int id) {
        return m_settingsManager ? m_settingsManager->Setting(id) : std::shared_ptr<VELTRA::ISettings>();
    };
    AddSignatureVersions(group(GroupId::CSUS), message, m_logger);
    client->set_client_version(VELTRA::HQS_PACKAGE_VERSION);
    if (const auto versions = group(GroupId::CMVS)) {
        for (unsigned int i = 0; i < versions->getSettingsCount(); ++i) {
            // Type 0 stands for an entry without a type and is skipped. The number comes from
            // settings and not from the enum, so the validity test is handed over along with the
            // setter.
            const unsigned int type = versions->getRepeatedEnum(VELTRA::ModuleVersionKeys.at(0), i, 0);
            if (type != 0)
                SetEnumChecked(*client, &pb::MachineInfoMsg::ClientVersionMsg::add_installed_modules, type,
                               &pb::ModuleType_IsValid);
        }
    }
    if (const auto pgm = group(GroupId::CPUS)) {
        // An empty time leaves the field unset instead of sending an empty string.
        const std::string last = pgm->getString(UpdateStatusSettingKeys.at(4), "");
        if (!last.empty())
            client->set_pgm_last_successful_update_timestamp(last);
        SetEnumChecked(*client, &pb::MachineInfoMsg::ClientVersionMsg::set_pgm_update_status,
                       pgm->getEnum(UpdateStatusSettingKeys.at(3), 0), &pb::UpdateResultEnum_IsValid);
    }
    // Adds to the same list that the version settings filled above, without comparing the two. A
    // module the host does not know, or one that is not installed, is skipped.
    for (const auto& [id, type] : _modules) {
        const auto module = m_host ? m_host->get_module_from_id(id) : nullptr;
        if (module && module->is_installed())
            client->add_installed_modules(type);
    }

    m_logger.information("post machineinfo to hqs: >" + message.ShortDebugString() + "<");
    int status = 0;
    try {
        // Creating the wrapper belongs inside the try block too, so that an exception from it ends
        // in the same log line and result as one from the post.
        VELTRA::HqsConnectWrapper wrapper(*connection);
        status = wrapper.Post(MachinePath.c_str(), message.SerializeAsString());
    } catch (const std::exception&) {
        m_logger.error("hqs_connector::send_machine_info() Post Exception ERROR.");
        return false;
    }
    if (status == VELTRA::HQSSrvConnection::ResultOk)
        return true;
    m_logger.error(Poco::format("HTTPResponse is not OK = %?i", status));
    return false;
}

} // namespace B2B
