// The encoding rules the users of the schema rely on: presence, what absent fields
// read as, closed enumerations, unknown fields, packed input, the one required field,
// and the example encodings the agent's exchanges are checked against.
#include "WireBytes.h"

#include "hqs_token.pb.h"
#include "linux.pb.h"
#include "linux_amavis.pb.h"
#include "linux_av.pb.h"
#include "linux_job.pb.h"
#include "linux_report.pb.h"
#include "linux_web.pb.h"

#include <google/protobuf/descriptor.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

namespace PB = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
namespace Linux = PB::Linux;
using ManagementProtoTest::Hex;
using ManagementProtoTest::ToHex;

std::string Encode(const google::protobuf::MessageLite& message)
{
    std::string wire;
    EXPECT_TRUE(message.SerializePartialToString(&wire));
    return ToHex(wire);
}

TEST(EncodingRules, AbsentFieldsReadAsTheirDefaults)
{
    const PB::ConfCommonStableMsg::ClientUpdateMsg update;
    EXPECT_EQ(update.update_source(), PB::HQS);
    EXPECT_EQ(update.update_mode(), PB::MANUAL);
    EXPECT_EQ(update.pgm_update_mode(), PB::MANUAL);
    EXPECT_EQ(PB::ConfHashesMsg::ConfigMsg().type(), PB::av);
    EXPECT_EQ(PB::ConfRespMsg::ModuleConfMsg().type(), PB::av);
    EXPECT_EQ(PB::ConfRespMsg::ServerMsg().type(), PB::ConfRespMsg::ServerMsg::Main);
    EXPECT_EQ(PB::ConfCommonStableMsg::HqsMsg().hqs_type(), PB::ConfCommonStableMsg::HqsMsg::Main);
    EXPECT_EQ(PB::MachineInfoMsg::ClientVersionMsg().pgm_update_status(), PB::SUCCESS);
    EXPECT_EQ(PB::LogReqMsg::LogItemMsg().type(), PB::FileScan);
    EXPECT_EQ(PB::LogRespMsg::LogItemMsg().type(), PB::FileScan);
    EXPECT_EQ(PB::DistributionQueryRespMsg().availability(), PB::DistributionQueryRespMsg::Unknown);

    const PB::ScanProfileMsg profile;
    EXPECT_EQ(profile.engines(), PB::ENGINE_A);
    EXPECT_EQ(profile.file_action(), PB::VIRUS_REPORT_ONLY);
    EXPECT_EQ(profile.file_types(), PB::FILE_AUTOMATIC);
    EXPECT_EQ(profile.disable_type(), PB::DISABLE_PERMANENT);

    // The declared defaults, also through detail records that are absent.
    const PB::ProtoReportRecord record;
    EXPECT_EQ(record.type(), PB::REPORT_TYPE_FILESYSTEM_SCAN);
    EXPECT_EQ(record.state(), PB::ok);
    EXPECT_EQ(record.engine(), PB::ENGINE_TYPE_A);
    EXPECT_EQ(record.wfr().blocked_reason(), PB::NOT_ALLOWED);
    EXPECT_EQ(record.sfr().blocked_reason(), PB::NOT_ALLOWED);
    EXPECT_FALSE(record.avr().quarantined());
    EXPECT_FALSE(record.has_wfr());
    EXPECT_EQ(Encode(record), "");
    const Linux::ReportMsg report;
    EXPECT_EQ(report.type(), PB::REPORT_TYPE_FILESYSTEM_SCAN);
    EXPECT_EQ(report.engine(), PB::ENGINE_TYPE_A);
    EXPECT_EQ(report.wfr().blocked_reason(), PB::NOT_ALLOWED);
    EXPECT_EQ(report.sfr().blocked_reason(), PB::NOT_ALLOWED);
    EXPECT_FALSE(report.avr().quarantined());

    const Linux::JobConfigMsg job;
    EXPECT_EQ(job.job_type(), Linux::JOB_TYPE_ONCE);
    EXPECT_EQ(job.recipient(), PB::av);
    EXPECT_EQ(job.jobtask_type(), Linux::JOB_TASK_TYPE_FILESYSTEM_SCAN);
    EXPECT_EQ(Linux::JobStatusMsg().job_status(), PB::JOB_STATUS_OPEN);
    EXPECT_EQ(Linux::ConfSquidMsg().file_format(), Linux::Text);
    EXPECT_EQ(Linux::ConfICapMsg().file_format(), Linux::Text);
    EXPECT_EQ(Linux::ConfModuleAmavisMsg::HandlingMsg().action(), Linux::ConfModuleAmavisMsg::pass);
}

TEST(EncodingRules, AFieldSetToItsDefaultIsWrittenAndReadsBackPresent)
{
    // The agent's configuration request with no module but the antivirus one.
    PB::ConfReqMsg request;
    auto* av = request.mutable_hashes()->add_plugins();
    av->set_type(PB::av);
    av->set_hash("");
    EXPECT_EQ(Encode(request), "0A 06 0A 04 08 01 12 00");
    EXPECT_EQ(request.ShortDebugString(), "hashes { plugins { type: av hash: \"\" } }");

    PB::ConfReqMsg parsed;
    ASSERT_TRUE(parsed.ParseFromString(Hex("0A 06 0A 04 08 01 12 00")));
    ASSERT_EQ(parsed.hashes().plugins_size(), 1);
    EXPECT_TRUE(parsed.hashes().plugins(0).has_type());
    EXPECT_TRUE(parsed.hashes().plugins(0).has_hash());
    EXPECT_FALSE(parsed.hashes().has_config_stable());

    // A marker message: set but empty is the two bytes 12 00.
    PB::JobStatusReqMsg::StatusMsg status;
    status.mutable_file_delete();
    EXPECT_EQ(Encode(status), "12 00");
    ASSERT_TRUE(status.ParseFromString(Hex("12 00")));
    EXPECT_TRUE(status.has_file_delete());
    ASSERT_TRUE(status.ParseFromString(""));
    EXPECT_FALSE(status.has_file_delete());
}

// A report record holding nothing but its type: the fields the agent always sets go on
// the wire empty or 0, and no detail message is present.
TEST(EncodingRules, AReportWithOnlyItsAlwaysSetFields)
{
    Linux::ReportMsg report;
    report.set_type(PB::REPORT_TYPE_FILESYSTEM_SCAN);
    report.set_date("");
    report.set_sender(0);
    report.set_state(0);
    report.set_extended_data("");
    report.set_user_name("");
    report.set_engine(PB::ENGINE_TYPE_A);
    report.set_transaction_guid("");
    report.set_user_ip("");
    EXPECT_EQ(Encode(report), "08 01 12 00 18 00 20 00 2A 00 42 00 60 01 82 01 00 8A 01 00");

    Linux::ClientReportMsg page;
    for (int i = 0; i < 3; ++i) {
        report.set_sender(i);
        page.add_ser_reports(report.SerializeAsString());
    }
    Linux::ClientReportMsg received;
    ASSERT_TRUE(received.ParseFromString(page.SerializeAsString()));
    ASSERT_EQ(received.ser_reports_size(), 3);
    EXPECT_EQ(received.group_reports_size(), 0);
    for (int i = 0; i < 3; ++i) {
        Linux::ReportMsg element;
        ASSERT_TRUE(element.ParseFromString(received.ser_reports(i)));
        EXPECT_EQ(element.sender(), static_cast<unsigned>(i));
    }
}

struct ClosedEnumCase {
    const google::protobuf::Message* prototype;
    const char* field;
    const char* input;
    const char* reencoded; // known fields first, then the kept unknown ones
};

// A number the enumeration does not declare leaves a singular field absent (reading
// its default) and stays with the message as an unknown varint under the same number.
TEST(EncodingRules, UndeclaredEnumerationNumbersAreKeptAsUnknownFields)
{
    const ClosedEnumCase cases[] = {
        {&PB::ConfHashesMsg::ConfigMsg::default_instance(), "type", "08 09 12 00", "12 00 08 09"},
        {&PB::ConfHashesMsg::ConfigMsg::default_instance(), "type", "08 FF FF FF FF FF FF FF FF FF 01",
         "08 FF FF FF FF FF FF FF FF FF 01"},
        {&PB::ScanProfileMsg::default_instance(), "file_action", "20 07 30 00", "30 00 20 07"},
        {&PB::LogReqMsg::LogItemMsg::default_instance(), "type", "10 00", "10 00"},
        {&PB::ProtoReportRecord::default_instance(), "state", "20 32", "20 32"},
        {&PB::DistributionQueryRespMsg::default_instance(), "availability", "08 04", "08 04"},
        {&Linux::ReportMsg::default_instance(), "type", "08 07", "08 07"},
        {&Linux::ReportWebFilterMsg::default_instance(), "blocked_reason", "A8 01 0A", "A8 01 0A"},
        {&Linux::JobConfigMsg::default_instance(), "job_type", "10 09 0A 00", "0A 00 10 09"},
        {&Linux::JobStatusMsg::default_instance(), "job_status", "28 09", "28 09"},
        {&Linux::ConfModuleAmavisMsg::HandlingMsg::default_instance(), "action", "20 03", "20 03"},
        {&Linux::ConfSquidMsg::default_instance(), "file_format", "18 03", "18 03"},
        {&Linux::ConfICapMsg::default_instance(), "file_format", "50 03", "50 03"},
    };
    for (const ClosedEnumCase& c : cases) {
        SCOPED_TRACE(c.prototype->GetTypeName() + "." + c.field + " from " + c.input);
        std::unique_ptr<google::protobuf::Message> message(c.prototype->New());
        ASSERT_TRUE(message->ParseFromString(Hex(c.input)));
        const auto* field = message->GetDescriptor()->FindFieldByName(c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(message->GetReflection()->HasField(*message, field));
        EXPECT_EQ(message->GetReflection()->GetEnum(*message, field), field->default_value_enum());
        EXPECT_EQ(Encode(*message), ToHex(Hex(c.reencoded)));
    }

    // In a repeated field the undeclared element leaves the list; the others keep their order.
    PB::MachineInfoMsg::ClientVersionMsg client;
    ASSERT_TRUE(client.ParseFromString(Hex("18 01 18 09 18 06")));
    ASSERT_EQ(client.installed_modules_size(), 2);
    EXPECT_EQ(client.installed_modules(0), PB::av);
    EXPECT_EQ(client.installed_modules(1), PB::soa);
    EXPECT_EQ(Encode(client), "18 01 18 06 18 09");
}

TEST(EncodingRules, UnknownFieldNumbersAndWireTypesSurviveAReencoding)
{
    // Field 1 arrives length-delimited instead of as a varint; 5 and 14 are not
    // assigned. All three follow the known field when encoded again.
    Linux::ConfWebFilterPluginMsg plugin;
    ASSERT_TRUE(plugin.ParseFromString(Hex("0A 01 78  28 07  40 02  72 01 61")));
    EXPECT_FALSE(plugin.has_enable_av_scan());
    EXPECT_EQ(plugin.max_file_scan_size(), 2u);
    EXPECT_EQ(Encode(plugin), "40 02 0A 01 78 28 07 72 01 61");

    // A field of a newer schema inside a nested message, copied with it.
    PB::ConfRespMsg answer;
    ASSERT_TRUE(answer.ParseFromString(Hex("2A 05  30 3C  B8 06 01")));
    PB::ConfRespMsg copy;
    copy.CopyFrom(answer);
    EXPECT_EQ(copy.config_volatile().sync_interval_seconds(), 60u);
    EXPECT_EQ(Encode(copy), "2A 05 30 3C B8 06 01");
}

TEST(EncodingRules, PackedRepeatedFieldsAreReadAndWrittenUnpacked)
{
    PB::MachineInfoMsg::ClientVersionMsg client;
    ASSERT_TRUE(client.ParseFromString(Hex("18 04  1A 02 01 06  18 02")));
    ASSERT_EQ(client.installed_modules_size(), 4);
    EXPECT_EQ(client.installed_modules(0), PB::icap);
    EXPECT_EQ(client.installed_modules(1), PB::av);
    EXPECT_EQ(client.installed_modules(2), PB::soa);
    EXPECT_EQ(client.installed_modules(3), PB::samba);
    EXPECT_EQ(Encode(client), "18 04 18 01 18 06 18 02");

    Linux::JobConfigMsg::JobParamsMsg::IntervalMsg interval;
    ASSERT_TRUE(interval.ParseFromString(Hex("12 03 01 00 01")));
    ASSERT_EQ(interval.day_of_week_size(), 3);
    EXPECT_TRUE(interval.day_of_week(2));
    EXPECT_EQ(Encode(interval), "10 01 10 00 10 01");
}

// A job without its identity makes the whole job list fail to parse, and the module
// payload around it; the configuration answer carries that payload as bytes and parses.
TEST(EncodingRules, AJobWithoutItsRequiredIdentityFailsItsPayloadOnly)
{
    const std::string jobs = Hex("0A 02  10 01"); // one job holding only its type
    Linux::JobRespMsg list;
    EXPECT_FALSE(list.ParseFromString(jobs));
    EXPECT_TRUE(list.ParsePartialFromString(jobs));
    EXPECT_FALSE(list.IsInitialized());

    Linux::ConfModuleAvMsg avModule;
    avModule.mutable_jobs()->add_jobs()->set_job_type(Linux::JOB_TYPE_ONCE);
    std::string payload;
    ASSERT_TRUE(avModule.SerializePartialToString(&payload));
    EXPECT_EQ(ToHex(payload), "12 04 0A 02 10 01");
    EXPECT_FALSE(Linux::ConfModuleAvMsg().ParseFromString(payload));

    PB::ConfRespMsg answer;
    auto* entry = answer.add_modules();
    entry->set_type(PB::av);
    entry->set_conf(payload);
    PB::ConfRespMsg received;
    ASSERT_TRUE(received.ParseFromString(answer.SerializeAsString()));
    EXPECT_EQ(received.modules(0).conf(), payload);

    // With its identity, even an empty one, the job is complete.
    EXPECT_TRUE(list.ParseFromString(Hex("0A 02  0A 00")));
    EXPECT_TRUE(list.jobs(0).has_hash_msg());
}

TEST(EncodingRules, StringsAreBytesAndTheStoredAnswerRoundTripsThroughAStream)
{
    PB::ActivateReqMsg request;
    request.set_identifier(std::string("\xFF\x00\xC3", 3));
    PB::ActivateReqMsg parsed;
    ASSERT_TRUE(parsed.ParseFromString(request.SerializeAsString()));
    EXPECT_EQ(parsed.identifier(), std::string("\xFF\x00\xC3", 3));

    PB::ConfRespMsg stored;
    stored.add_servers()->set_name("hqs.example:443");
    stored.mutable_hashes()->add_plugins()->set_type(PB::lightagent);
    stored.mutable_config_volatile()->set_allow_user_scan(true);
    std::stringstream file;
    ASSERT_TRUE(stored.SerializeToOstream(&file));
    PB::ConfRespMsg loaded;
    ASSERT_TRUE(loaded.ParseFromIstream(&file));
    EXPECT_EQ(loaded.SerializeAsString(), stored.SerializeAsString());
}

TEST(EncodingRules, MalformedInputFailsToParse)
{
    PB::ConfRespMsg answer;
    EXPECT_FALSE(answer.ParseFromString(Hex("0A 05 08 01")));         // length beyond the end
    EXPECT_FALSE(answer.ParseFromString(Hex("2A 02 30 FF")));         // truncated varint
    EXPECT_FALSE(answer.ParseFromString(Hex("0C 01")));               // group end without a start
    EXPECT_TRUE(answer.ParseFromString(""));
    EXPECT_EQ(answer.ByteSizeLong(), 0u);
}

// An agent-like program: the full runtime, the lite token messages beside it, and
// never the lite runtime as a second copy.
TEST(EncodingRules, TheTokenMessagesRunOnTheFullRuntimeAlone)
{
    PB::HqsTokenReq request;
    request.add_computer_names("");
    request.set_authentication_subject(PB::HqsTokenReq::Client);
    request.set_client_type(PB::HqsTokenReq::Mac);
    request.set_package_id("");
    EXPECT_EQ(Encode(request), "1A 00 20 01 30 03 3A 00");
    PB::HqsTokenResp answer;
    ASSERT_TRUE(answer.ParseFromString(Hex("0A 01 74")));
    EXPECT_EQ(answer.token(), "t");

    EXPECT_TRUE(ManagementProtoTest::LoadsLibrary("/libprotobuf.so"));
    EXPECT_FALSE(ManagementProtoTest::LoadsLibrary("/libprotobuf-lite.so"));
}

} // namespace
