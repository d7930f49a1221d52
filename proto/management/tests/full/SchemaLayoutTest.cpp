// The files of the management-server schema as the runtime sees them: names,
// packages, imports, the messages and enumerations each declares in order, and the
// few properties that the golden encodings cannot show (field types that share a
// wire form, the required field, declared defaults, which fields use which
// enumeration).
#include "lightagent.pb.h"
#include "lightagent_internal_stuff.pb.h"
#include "linux.pb.h"
#include "linux_amavis.pb.h"
#include "linux_av.pb.h"
#include "linux_job.pb.h"
#include "linux_report.pb.h"
#include "linux_samba.pb.h"
#include "linux_web.pb.h"
#include "remotescanserver.pb.h"

#include <google/protobuf/descriptor.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace PB = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using Names = std::vector<std::string>;

// Holds no trailing dot. Relative() skips one character more than this length, and the layout test
// puts the dot in itself when it appends a sub-package.
const std::string kPackage = "Veltra.ZizaDedud.Business.Server.Service.Protobuf";

// One message per file, which also makes the linker keep every file's descriptor.
std::vector<const FileDescriptor*> SchemaFiles()
{
    // The order has to match ExpectedLayout(), because the layout test pairs the two lists by
    // index. The descriptors belong to the generated code's pool, so the pointers need no release
    // and stay valid for the whole run.
    return {
        PB::ActivateReqMsg::descriptor()->file(),
        PB::Linux::JobRespMsg::descriptor()->file(),
        PB::Linux::ConfModuleAvMsg::descriptor()->file(),
        PB::Linux::ConfModuleSambaMsg::descriptor()->file(),
        PB::Linux::ConfModuleAmavisMsg::descriptor()->file(),
        PB::Linux::ConfModuleWebFilterMsg::descriptor()->file(),
        PB::Linux::ClientReportMsg::descriptor()->file(),
        PB::LightAgent::AesKey::descriptor()->file(),
        PB::LightAgent::LightAgentMsg::descriptor()->file(),
        PB::LightAgent::RemoteScanServerMsg::descriptor()->file(),
    };
}

// Name relative to the common package ("Linux.ReportMsg.engine").
std::string Relative(const std::string& fullName)
{
    // Cuts by length and does not look at the prefix, so it may be given just names from inside
    // the common package. The package has 49 characters, so the first 50 go, the dot included.
    return fullName.substr(kPackage.size() + 1);
}

// Walks a message tree depth first and appends full names to both lists. A parent is added before
// its children, so ModuleVersionMsg comes directly before ModuleVersionMsg.EntryMsg, the order in
// which FileLayout::messages is written. The output lists are appended to and not cleared, which
// lets a caller gather all messages of a file in one pair of lists.
void CollectMessages(const Descriptor* type, Names* messages, Names* enums)
{
    messages->push_back(type->full_name());
    // A message's own enumerations are added before those of its nested messages, so the
    // enumeration list follows the message order.
    for (int i = 0; i < type->enum_type_count(); ++i) {
        enums->push_back(type->enum_type(i)->full_name());
    }
    for (int i = 0; i < type->nested_type_count(); ++i) {
        CollectMessages(type->nested_type(i), messages, enums);
    }
}

// Every field of every message of the schema, nested messages included.
std::vector<const FieldDescriptor*> AllFields()
{
    // Fields of imported files are not followed through their imports; they are found because each
    // schema file is in SchemaFiles() itself. Since a file is listed once and a nested type has
    // one parent, no field is collected twice.
    std::vector<const FieldDescriptor*> fields;
    std::vector<const Descriptor*> pending;
    for (const FileDescriptor* file : SchemaFiles()) {
        for (int i = 0; i < file->message_type_count(); ++i) {
            pending.push_back(file->message_type(i));
        }
    }
    // An explicit stack replaces recursion. The last type pushed is taken first, so the fields do
    // not come out in declaration order; callers sort them into sets and maps or check them one by
    // one.
    while (!pending.empty()) {
        // The pointer is copied out before pop_back(), and the later pushes may reallocate the
        // vector without affecting it.
        const Descriptor* type = pending.back();
        pending.pop_back();
        for (int i = 0; i < type->field_count(); ++i) {
            fields.push_back(type->field(i));
        }
        for (int i = 0; i < type->nested_type_count(); ++i) {
            pending.push_back(type->nested_type(i));
        }
    }
    return fields;
}

// Returns the relative names of the matching fields. The parameter is a plain function pointer, so
// a lambda passed here must not capture anything. The sorted set makes the comparison independent
// of the order in which AllFields() finds the fields.
std::set<std::string> FieldsWhere(bool (*match)(const FieldDescriptor*))
{
    std::set<std::string> names;
    for (const FieldDescriptor* field : AllFields()) {
        if (match(field)) {
            names.insert(Relative(field->full_name()));
        }
    }
    return names;
}

// The expected shape of one schema file. Message and enumeration names are relative to the file's
// own package, so linux_job.proto lists JobHashesMsg and not Linux.JobHashesMsg. The other tests
// name fields relative to the common package and do write the Linux prefix.
struct FileLayout {
    std::string name;
    std::string package; // below the common package; "" for the common package itself
    // In the order of the import statements, since the test compares vectors: linux_av.proto names
    // linux.proto before linux_job.proto.
    Names imports;
    Names messages; // declaration order, each followed by its nested messages
    Names enums;    // those nested in messages first (in message order), then top-level ones
};

// The table is built at the first call and shared afterwards, so the returned reference stays
// valid. A new message has to be entered at its declared position, with its nested messages right
// behind it. For linux.proto the three nested enumerations lead the list, before ModuleType,
// although they belong to different messages.
const std::vector<FileLayout>& ExpectedLayout()
{
    static const std::vector<FileLayout> layout = {
        {"linux.proto",
         "",
         {},
         {"ActivateReqMsg",
          "ActivateRespMsg",
          "LoginReqMsg",
          "LoginRespMsg",
          "VersionMsg",
          "ModuleVersionMsg",
          "ModuleVersionMsg.EntryMsg",
          "SignatureMsg",
          "ConfHashesMsg",
          "ConfHashesMsg.ConfigMsg",
          "MachineInfoMsg",
          "MachineInfoMsg.ClientVersionMsg",
          "MachineInfoMsg.NetworkMsg",
          "MachineInfoMsg.HardwareMsg",
          "MachineInfoMsg.OsMsg",
          "MachineInfoMsg.MemoryMsg",
          "MachineInfoMsg.SignatureUpdateMsg",
          "ConfReqMsg",
          "ConfCommonStableMsg",
          "ConfCommonStableMsg.HqsMsg",
          "ConfCommonStableMsg.AccountMsg",
          "ConfCommonStableMsg.ProxyMsg",
          "ConfCommonStableMsg.ClientUpdateMsg",
          "ConfCommonVolatileMsg",
          "ConfRespMsg",
          "ConfRespMsg.ServerMsg",
          "ConfRespMsg.ModuleConfMsg",
          "LogReqMsg",
          "LogReqMsg.FileScanMsg",
          "LogReqMsg.SmbScanMsg",
          "LogReqMsg.EmailScanMsg",
          "LogReqMsg.UrlScanMsg",
          "LogReqMsg.LogItemMsg",
          "LogRespMsg",
          "LogRespMsg.LogItemMsg",
          "JobStatusReqMsg",
          "JobStatusReqMsg.FileDeleteMsg",
          "JobStatusReqMsg.MoveQuarMsg",
          "JobStatusReqMsg.StatusMsg",
          "SigUpdateReqMsg",
          "SigUpdateReqMsg.EngineMsg",
          "SigUpdateRespMsg",
          "SigUpdateRespMsg.FileMsg",
          "SigUpdateRespMsg.UpdateMsg",
          "ScanProfileMsg",
          "ProtoReportSpamFilterRecord",
          "ProtoReportAVRecord",
          "ProtoReportWebFilterRecord",
          "ProtoReportRecord",
          "ProtoListReportRecords",
          "DistributionQueryRespMsg"},
         {"ConfCommonStableMsg.HqsMsg.HqsTypeEnum", "ConfRespMsg.ServerMsg.TypeEnum",
          "DistributionQueryRespMsg.AvailabilityEnum", "ModuleType", "UpdateSourceEnum", "UpdateModeEnum",
          "UpdateResultEnum", "EngineType", "LogTypeEnum", "VirusHandling", "FileHandling", "EngineUsage",
          "HostTypes", "Priority", "DisableType", "CmdCodes", "LogLevels", "ReportType", "JobStatusEnum",
          "BlockedCodes", "ScanResult"}},
        {"linux_job.proto",
         "Linux",
         {"linux.proto"},
         {"JobHashesMsg", "JobHashesMsg.JobHashMsg", "JobReqMsg", "JobConfigMsg", "JobConfigMsg.ScanParamsMsg",
          "JobConfigMsg.JobParamsMsg", "JobConfigMsg.JobParamsMsg.IntervalMsg", "JobRespMsg", "JobStatusMsg",
          "JobStatusResMsg", "JobProgressMsg", "JobProgressResMsg"},
         {"JobTypes", "JobTaskType", "JobIntervalMode", "JobTargetType", "JobPriorityEnum"}},
        {"linux_av.proto", "Linux", {"linux.proto", "linux_job.proto"}, {"MonitorOptionsMsg", "ConfModuleAvMsg"}, {}},
        {"linux_samba.proto", "Linux", {"linux.proto"}, {"ConfModuleSambaMsg"}, {}},
        {"linux_amavis.proto",
         "Linux",
         {"linux.proto"},
         {"ConfModuleAmavisMsg", "ConfModuleAmavisMsg.HandlingMsg", "ConfModuleAmavisMsg.SpamHandlingMsg"},
         {"ConfModuleAmavisMsg.actionEnum"}},
        {"linux_web.proto",
         "Linux",
         {},
         {"ConfSquidMsg", "ConfICapMsg", "ConfWebFilterPluginMsg", "ConfModuleWebFilterMsg"},
         {"ConfigFileFormatEnum"}},
        {"linux_report.proto",
         "Linux",
         {"linux.proto"},
         {"ReportSpamFilterMsg", "ReportAVMsg", "ReportWebFilterMsg", "ReportMsg", "ClientReportMsgGroup",
          "ClientReportMsg"},
         {}},
        {"lightagent_internal_stuff.proto", "LightAgent", {}, {"AesKey", "SecurityStatistic", "HostAddressPort"}, {}},
        {"lightagent.proto",
         "LightAgent",
         {"lightagent_internal_stuff.proto"},
         {"LightAgentMsg", "LightAgentStatusMsg", "LightAgentStatisticMsg", "LightAgentConfigMsg",
          "InstallationConfig", "ConnectionStatus"},
         {}},
        {"remotescanserver.proto",
         "LightAgent",
         {"lightagent_internal_stuff.proto"},
         {"RemoteScanServerMsg", "RemoteScanServerStatusMsg", "RemoteScanServerStatisticMsg",
          "RemoteScanServerConfigMsg", "RemoteScanServerInstallationConfig", "RemoteScanServerConnectionConfig",
          "PortStatus"},
         {}},
    };
    return layout;
}

// Compares each schema file with its row of the table. Lists are compared as vectors, so a
// missing, added or moved declaration fails, even where the encoded bytes would stay the same.
TEST(SchemaLayout, FilesPackagesImportsMessagesAndEnumerations)
{
    const std::vector<const FileDescriptor*> files = SchemaFiles();
    const std::vector<FileLayout>& expected = ExpectedLayout();
    // Has to stop the test, because the loop below indexes the expected list with the positions of
    // the actual one.
    ASSERT_EQ(files.size(), expected.size());
    for (size_t f = 0; f < files.size(); ++f) {
        const FileDescriptor* file = files[f];
        const FileLayout& want = expected[f];
        // Adds the file name to the failures inside the loop, which would otherwise not show which
        // of the ten files they belong to.
        SCOPED_TRACE(want.name);
        // An empty sub-package must not leave a dot at the end: linux.proto has the common package
        // itself, while linux_job.proto has the common package followed by ".Linux".
        const std::string package = want.package.empty() ? kPackage : kPackage + "." + want.package;
        EXPECT_EQ(file->name(), want.name);
        EXPECT_EQ(file->package(), package);
        // Version 2 rules, closed enumerations, no services or extensions.
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
        EXPECT_EQ(file->service_count(), 0);
        EXPECT_EQ(file->extension_count(), 0);

        Names imports;
        // Direct imports only, so a file that reaches linux.proto through another import does not
        // list it here.
        for (int i = 0; i < file->dependency_count(); ++i) {
            imports.push_back(file->dependency(i)->name());
        }
        EXPECT_EQ(imports, want.imports);

        Names messages;
        Names enums;
        // This loop must run before the one for top-level enumerations. It fills the enumeration
        // list with the nested ones, and linux.proto, which has both kinds, would fail if the two
        // were exchanged.
        for (int i = 0; i < file->message_type_count(); ++i) {
            CollectMessages(file->message_type(i), &messages, &enums);
        }
        for (int i = 0; i < file->enum_type_count(); ++i) {
            enums.push_back(file->enum_type(i)->full_name());
        }
        Names wantMessages;
        // The table's short names are completed with the package, because the descriptors give
        // full names: "JobReqMsg" becomes the common package plus ".Linux.JobReqMsg".
        for (const std::string& name : want.messages) {
            wantMessages.push_back(package + "." + name);
        }
        Names wantEnums;
        for (const std::string& name : want.enums) {
            wantEnums.push_back(package + "." + name);
        }
        EXPECT_EQ(messages, wantMessages);
        EXPECT_EQ(enums, wantEnums);
    }
}

// An enumeration value is sent as a bare number, so a field using the wrong enumeration could
// still produce the right golden bytes. This test therefore records which fields refer to which
// enumeration and compares the whole map, which fails on a missing use as well as on an extra one.
TEST(SchemaLayout, EachSharedEnumerationIsUsedByExactlyItsFields)
{
    std::map<std::string, std::set<std::string>> used;
    for (const FieldDescriptor* field : AllFields()) {
        // The type test has to come first: enum_type() gives a null pointer for a field of another
        // kind.
        if (field->type() == FieldDescriptor::TYPE_ENUM) {
            // Indexing creates the set at the first use, so an enumeration without a field has no
            // key and must not be entered in the expected map with an empty set.
            used[Relative(field->enum_type()->full_name())].insert(Relative(field->full_name()));
        }
    }
    // Keys and values are relative to the common package, so uses from both sides can stand in one
    // set: ModuleType serves three fields of linux.proto and Linux.JobConfigMsg.recipient.
    const std::map<std::string, std::set<std::string>> expected = {
        {"ModuleType",
         {"ConfHashesMsg.ConfigMsg.type", "MachineInfoMsg.ClientVersionMsg.installed_modules",
          "ConfRespMsg.ModuleConfMsg.type", "Linux.JobConfigMsg.recipient"}},
        {"UpdateSourceEnum", {"ConfCommonStableMsg.ClientUpdateMsg.update_source"}},
        {"UpdateModeEnum",
         {"ConfCommonStableMsg.ClientUpdateMsg.update_mode", "ConfCommonStableMsg.ClientUpdateMsg.pgm_update_mode"}},
        {"UpdateResultEnum", {"MachineInfoMsg.ClientVersionMsg.pgm_update_status"}},
        {"EngineType", {"ProtoReportRecord.engine", "Linux.ReportMsg.engine"}},
        {"LogTypeEnum", {"LogReqMsg.LogItemMsg.type", "LogRespMsg.LogItemMsg.type"}},
        {"VirusHandling",
         {"ScanProfileMsg.archive_action", "ScanProfileMsg.file_action", "ScanProfileMsg.action_on_fail_file",
          "ScanProfileMsg.action_on_fail_archive", "Linux.JobConfigMsg.ScanParamsMsg.virus_handling_file",
          "Linux.JobConfigMsg.ScanParamsMsg.action_on_fail_file",
          "Linux.JobConfigMsg.ScanParamsMsg.virus_handling_archive",
          "Linux.JobConfigMsg.ScanParamsMsg.action_on_fail_archive"}},
        {"FileHandling", {"ScanProfileMsg.file_types", "Linux.JobConfigMsg.ScanParamsMsg.file_handling"}},
        {"EngineUsage", {"ScanProfileMsg.engines", "Linux.JobConfigMsg.ScanParamsMsg.engine_usage"}},
        {"DisableType", {"ScanProfileMsg.disable_type"}},
        {"ReportType", {"ProtoReportRecord.type", "Linux.ReportMsg.type"}},
        {"JobStatusEnum", {"Linux.JobStatusMsg.job_status"}},
        {"BlockedCodes",
         {"ProtoReportSpamFilterRecord.blocked_reason", "ProtoReportWebFilterRecord.blocked_reason",
          "Linux.ReportSpamFilterMsg.blocked_reason", "Linux.ReportWebFilterMsg.blocked_reason"}},
        {"ScanResult", {"ProtoReportRecord.state"}},
        // HostTypes, Priority, CmdCodes and LogLevels have no field. The enumerations of
        // the Linux package and the nested ones:
        {"ConfCommonStableMsg.HqsMsg.HqsTypeEnum", {"ConfCommonStableMsg.HqsMsg.hqs_type"}},
        {"ConfRespMsg.ServerMsg.TypeEnum", {"ConfRespMsg.ServerMsg.type"}},
        {"DistributionQueryRespMsg.AvailabilityEnum", {"DistributionQueryRespMsg.availability"}},
        {"Linux.JobTypes", {"Linux.JobConfigMsg.job_type"}},
        {"Linux.JobTaskType", {"Linux.JobConfigMsg.jobtask_type"}},
        {"Linux.JobIntervalMode", {"Linux.JobConfigMsg.JobParamsMsg.IntervalMsg.interval_mode"}},
        {"Linux.JobTargetType", {"Linux.JobConfigMsg.job_target_type"}},
        {"Linux.JobPriorityEnum", {"Linux.JobConfigMsg.JobParamsMsg.job_priority"}},
        {"Linux.ConfModuleAmavisMsg.actionEnum", {"Linux.ConfModuleAmavisMsg.HandlingMsg.action"}},
        {"Linux.ConfigFileFormatEnum", {"Linux.ConfSquidMsg.file_format", "Linux.ConfICapMsg.file_format"}},
    };
    EXPECT_EQ(used, expected);
}

// Types that the golden encodings cannot tell apart from another type with the same
// wire form: bytes from string, the signed from the unsigned integers, 64 from 32 bits.
TEST(SchemaLayout, FieldsOfTypesThatShareAWireForm)
{
    // A string and a bytes field both encode "J" as a length and the character, 01 4A after the
    // tag. The generated C++ setters accept the same arguments too, so the golden cases would pass
    // with either type. The difference lies in the meaning: a string is expected to be UTF-8 text,
    // bytes may hold anything.
    EXPECT_EQ(FieldsWhere([](const FieldDescriptor* f) { return f->type() == FieldDescriptor::TYPE_BYTES; }),
              (std::set<std::string>{
                  "ConfHashesMsg.config_stable", "ConfHashesMsg.config_volatile", "ConfHashesMsg.ConfigMsg.hash",
                  "ConfRespMsg.ModuleConfMsg.conf", "LogReqMsg.LogItemMsg.conf", "ProtoReportRecord.report_guid",
                  "Linux.JobHashesMsg.JobHashMsg.id", "Linux.JobHashesMsg.JobHashMsg.hash",
                  "Linux.JobConfigMsg.JobParamsMsg.IntervalMsg.periodic",
                  "Linux.JobConfigMsg.JobParamsMsg.IntervalMsg.start_date", "Linux.JobStatusMsg.id",
                  "Linux.JobStatusResMsg.id", "Linux.ReportMsg.report_guid", "Linux.ReportMsg.transaction_guid",
                  "Linux.ClientReportMsg.ser_reports", "Linux.ClientReportMsg.group_reports",
                  "Linux.ConfSquidMsg.public_key", "Linux.ConfSquidMsg.private_key", "Linux.ConfSquidMsg.config_file",
                  "Linux.ConfICapMsg.config_file", "LightAgent.AesKey.client_key"}));
    // For values from 0 up to the int32 maximum the signed and unsigned kinds give the same
    // varint. They part at negative numbers, which a signed field extends to ten bytes. uint32 has
    // no list of its own: a field changed from it to one of the three kinds listed here would
    // appear as an extra name.
    EXPECT_EQ(FieldsWhere([](const FieldDescriptor* f) { return f->type() == FieldDescriptor::TYPE_INT32; }),
              (std::set<std::string>{"LoginRespMsg.timeout", "VersionMsg.engine", "VersionMsg.internal",
                                     "LogReqMsg.FileScanMsg.sender", "LogReqMsg.FileScanMsg.state",
                                     "SigUpdateReqMsg.EngineMsg.engine", "SigUpdateRespMsg.UpdateMsg.engine",
                                     "DistributionQueryRespMsg.progress"}));
    // A small number looks the same in a 32-bit and a 64-bit field, so the width has to be read
    // from the descriptor.
    EXPECT_EQ(FieldsWhere([](const FieldDescriptor* f) { return f->type() == FieldDescriptor::TYPE_INT64; }),
              (std::set<std::string>{"LogRespMsg.LogItemMsg.id", "JobStatusReqMsg.StatusMsg.id",
                                     "LightAgent.SecurityStatistic.unix_timestamp_from",
                                     "LightAgent.SecurityStatistic.unix_timestamp_to"}));
    // Narrowing one of these to 32 bits would not change the bytes of small values. The 2^33 in
    // the web filter golden guards max_file_scan_size by its value; this list covers the other
    // fields as well.
    EXPECT_EQ(FieldsWhere([](const FieldDescriptor* f) { return f->type() == FieldDescriptor::TYPE_UINT64; }),
              (std::set<std::string>{"ScanProfileMsg.max_archive_size", "ScanProfileMsg.max_file_size",
                                     "Linux.ConfWebFilterPluginMsg.max_file_scan_size",
                                     "LightAgent.SecurityStatistic.number_scanned_files",
                                     "LightAgent.SecurityStatistic.number_virus_found"}));
    // No other scalar kinds (sint, fixed, float, double, groups) occur at all.
    for (const FieldDescriptor* field : AllFields()) {
        // The accepted kinds are listed one by one, so a kind not named here fails and the message
        // gives the field. Strings and uint32, which have no list above, are admitted at this
        // point.
        const auto type = field->type();
        EXPECT_TRUE(type == FieldDescriptor::TYPE_BYTES || type == FieldDescriptor::TYPE_STRING ||
                    type == FieldDescriptor::TYPE_INT32 || type == FieldDescriptor::TYPE_INT64 ||
                    type == FieldDescriptor::TYPE_UINT32 || type == FieldDescriptor::TYPE_UINT64 ||
                    type == FieldDescriptor::TYPE_BOOL || type == FieldDescriptor::TYPE_ENUM ||
                    type == FieldDescriptor::TYPE_MESSAGE)
            << field->full_name();
        // Packing would put the numbers of a repeated field behind one tag and a length. Seven
        // days would then read 12 07 and seven values, not the seven pairs starting with 10 that
        // the golden bytes show.
        EXPECT_FALSE(field->is_packed()) << field->full_name();
        // In a oneof, setting one member clears the others. Without one, fields are independent,
        // which the report golden relies on when it fills wfr, avr and sfr of the same message.
        EXPECT_EQ(field->containing_oneof(), nullptr) << field->full_name();
    }
}

TEST(SchemaLayout, OneRequiredFieldAndEightDeclaredDefaults)
{
    // A JobConfigMsg without hash_msg is not initialized, and neither is a message that contains
    // it; parsing such bytes with the normal parse calls fails. A second required field would put
    // the same demand on every sender, so the set is checked in full.
    EXPECT_EQ(FieldsWhere([](const FieldDescriptor* f) { return f->is_required(); }),
              (std::set<std::string>{"Linux.JobConfigMsg.hash_msg"}));

    // Defaults are not sent. They are what a getter returns for an absent field, so the encodings
    // cannot reveal a changed one: a ReportMsg without a type reads as
    // REPORT_TYPE_FILESYSTEM_SCAN.
    std::map<std::string, std::string> defaults;
    for (const FieldDescriptor* field : AllFields()) {
        // True just for a default written in the schema. The implicit ones, such as 0 or an empty
        // string, are skipped.
        if (!field->has_default_value()) {
            continue;
        }
        // An enumeration default is recorded by its name, and a default of another type is read as
        // a bool. That holds while the declared defaults are of these two kinds; one on a number
        // or a string needs its own branch here, because default_value_bool() may be called on
        // bool fields only.
        defaults[Relative(field->full_name())] = field->type() == FieldDescriptor::TYPE_ENUM
                                                     ? field->default_value_enum()->name()
                                                     : (field->default_value_bool() ? "true" : "false");
    }
    // The eight entries form four pairs: a record in the common package and its counterpart in the
    // Linux package declare the same default. The false for quarantined equals the implicit
    // default and is listed because the schema states it.
    const std::map<std::string, std::string> expected = {
        {"ProtoReportSpamFilterRecord.blocked_reason", "NOT_ALLOWED"},
        {"ProtoReportWebFilterRecord.blocked_reason", "NOT_ALLOWED"},
        {"ProtoReportRecord.type", "REPORT_TYPE_FILESYSTEM_SCAN"},
        {"ProtoReportAVRecord.quarantined", "false"},
        {"Linux.ReportSpamFilterMsg.blocked_reason", "NOT_ALLOWED"},
        {"Linux.ReportWebFilterMsg.blocked_reason", "NOT_ALLOWED"},
        {"Linux.ReportMsg.type", "REPORT_TYPE_FILESYSTEM_SCAN"},
        {"Linux.ReportAVMsg.quarantined", "false"},
    };
    EXPECT_EQ(defaults, expected);
}

} // namespace
