// Every enumeration of the schema with exactly its value names and numbers, in
// declaration order (the first value is what an absent field reads as).
#include "linux.pb.h"
#include "linux_amavis.pb.h"
#include "linux_job.pb.h"
#include "linux_web.pb.h"

#include <google/protobuf/descriptor.h>

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace PB = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using google::protobuf::EnumDescriptor;
using Values = std::vector<std::pair<std::string, int>>;

// One row of the expected table that the tests below share. The descriptor and the validity
// function are two separate generated views of the same enumeration: the descriptor carries names,
// numbers and order, while the function only answers whether a number is declared. A row must take
// both from the same enumeration, because nothing here ties one to the other except the comparison
// with the values.
struct EnumCase {
    // Points into the descriptor pool of the generated code, which owns it for the life of the
    // program; a row must not delete it. The last test also uses this address as the identity of
    // the enumeration.
    const EnumDescriptor* descriptor;
    // Takes a plain int, so undeclared numbers can be tried without first casting them to the
    // enumeration type.
    bool (*isValid)(int);
    // Name and number pairs in the order of the schema. The order counts, since the vector is
    // compared element by element and its first entry is the value an absent field without a
    // declared default reads as.
    Values values;
};

// Builds the whole table anew on each call and returns it by value, so no test can alter what
// another one sees. The aliases with an underscore are the generated class names of nested
// messages, through which the descriptor and validity functions of their enumerations are reached
// as static members.
std::vector<EnumCase> Expected()
{
    using Stable = PB::ConfCommonStableMsg_HqsMsg;
    using Server = PB::ConfRespMsg_ServerMsg;
    using Distribution = PB::DistributionQueryRespMsg;
    using Amavis = PB::Linux::ConfModuleAmavisMsg;
    // Written out as literals rather than derived from the generated constants, so a renumbered or
    // renamed value in the schema shows up as a difference instead of changing both sides. Names
    // are compared letter by letter. Do not copy rows between similar enumerations: HqsTypeEnum
    // has Sub as 2 and Secondary as 3, while TypeEnum of the server message has Secondary as 2 and
    // Sub as 3.
    return {
        {PB::ModuleType_descriptor(),
         PB::ModuleType_IsValid,
         {{"av", 1},
          {"samba", 2},
          {"ecap", 3},
          {"icap", 4},
          {"amavis", 5},
          {"soa", 6},
          {"remotescanserver", 7},
          {"lightagent", 8}}},
        {PB::UpdateSourceEnum_descriptor(), PB::UpdateSourceEnum_IsValid, {{"HQS", 1}, {"User", 2}, {"Auto", 3}}},
        {PB::UpdateModeEnum_descriptor(),
         PB::UpdateModeEnum_IsValid,
         {{"MANUAL", 1}, {"HOURLY", 2}, {"DAILY", 3}, {"FORCE_INSTALL", 4}, {"FORCE_UNINSTALL", 5}}},
        {PB::UpdateResultEnum_descriptor(),
         PB::UpdateResultEnum_IsValid,
         {{"SUCCESS", 0}, {"UPDATING", 1}, {"ERROR", 2}, {"UNINSTALLING", 3}}},
        {PB::EngineType_descriptor(),
         PB::EngineType_IsValid,
         {{"ENGINE_TYPE_A", 1}, {"ENGINE_TYPE_B", 2}, {"ENGINE_TYPE_ALL", 3}}},
        {PB::LogTypeEnum_descriptor(),
         PB::LogTypeEnum_IsValid,
         {{"FileScan", 1}, {"SmbScan", 2}, {"EmailScan", 3}, {"UrlScan", 4}}},
        {PB::VirusHandling_descriptor(),
         PB::VirusHandling_IsValid,
         {{"VIRUS_REPORT_ONLY", 0}, {"VIRUS_DESINFECT", 1}, {"VIRUS_DELETE", 2}, {"VIRUS_QUARANTINE", 3}}},
        {PB::FileHandling_descriptor(),
         PB::FileHandling_IsValid,
         {{"FILE_AUTOMATIC", 0}, {"FILE_EXECUTABLES", 1}, {"FILE_ALL", 2}}},
        {PB::EngineUsage_descriptor(),
         PB::EngineUsage_IsValid,
         {{"ENGINE_A", 0}, {"ENGINE_B", 1}, {"ENGINE_AB_BOTH", 2}, {"ENGINE_AB_OPTIMIZED", 3}}},
        {PB::HostTypes_descriptor(),
         PB::HostTypes_IsValid,
         {{"DESKTOP_CLIENT", 1}, {"EMAIL_SCANNER_CLIENT", 2}, {"WEB_SCANNER_CLIENT", 3}, {"MULTI_CLIENT", 4}}},
        {PB::Priority_descriptor(),
         PB::Priority_IsValid,
         {{"SCANNER_PRIO_HIGH", 0}, {"SCANNER_PRIO_MIDDLE", 1}, {"SCANNER_PRIO_LOW", 2}, {"PRIORITY_NOT_KNOWN", 3}}},
        {PB::DisableType_descriptor(),
         PB::DisableType_IsValid,
         {{"DISABLE_PERMANENT", 0}, {"DISABLE_REBOOT", 1}, {"DISABLE_TIME", 2}}},
        {PB::CmdCodes_descriptor(),
         PB::CmdCodes_IsValid,
         {{"LOGIN", 1},
          {"LOGOUT", 2},
          {"GET_UPDATE_FILE_LIST", 3},
          {"GET_UPDATE_FILE_LIST_WITH_HASHES", 4},
          {"GET_UPDATE_FILE", 5},
          {"GET_SERVER_PARAMETER", 6},
          {"GET_UPDATE_VERSION", 7},
          {"ACTIVATE_CLIENT", 8},
          {"JOB_STATS_REQUEST", 9},
          {"QORSTATS_REQUEST", 10},
          {"VIRUS_REPORT", 11},
          {"GET_NETGROUP_INFO", 12},
          {"SET_NETGROUP_INFO", 13},
          {"GET_JOBLIST", 14},
          {"CHANGE_JOB_STATE", 15},
          {"GET_CONNECT_RECORD", 16},
          {"MODULE_REGISTER", 51},
          {"MODULE_DEREGISTER", 52},
          {"GET_CONFIGURATION", 60},
          {"MODULE_GET_STATS", 61},
          {"GET_CHANGE_JOB_STATE", 62},
          {"GET_VIRUS_REPORT", 63},
          {"MESSAGE_CMD_LIST", 100},
          {"INFO_ACCEPTED", 200},
          {"LOGIN_SUCCESS", 201},
          {"LOGOUT_SUCCESS", 202},
          {"GET_UPDATE_FILE_LIST_SUCCESS", 203},
          {"GET_UPDATE_FILE_LIST_WITH_HASHES_SUCCESS", 204},
          {"GET_UPDATE_FILE_SUCCESS", 205},
          {"GET_SERVER_PATAMETER_SUCCESS", 206},
          {"GET_UPDATE_VERSION_SUCCESS", 207},
          {"ACTIVATE_CLIENT_SUCCESS", 208},
          {"JOB_STATS_RESP_SUCCESS", 209},
          {"QORSTATS_RESP_SUCCESS", 210},
          {"GET_NETGROUP_INFO_SUCCESS", 212},
          {"SET_NETGROUP_INFO_SUCCESS", 213},
          {"JOBLIST", 214},
          {"CONNECT_RECORD", 216},
          {"MODULE_REGISTER_SUCCESS", 251},
          {"MODULE_SERVICE_STARTED", 252},
          {"MODULE_SERVICE_STOPPED", 253},
          {"CONFIGURATION", 260},
          {"MODULE_GET_STATS_SUCCESS", 261},
          {"MESSAGE_CMD_LIST_SUCCESS", 300},
          {"INFO_NOT_ACCEPTED", 400},
          {"GET_NETGROUP_INFO_FAILURE", 412},
          {"SET_NETGROUP_INFO_FAILURE", 413},
          {"GET_JOBLIST_FAILURE", 414},
          {"CONNECT_RECORD_ERROR", 416},
          {"MODULE_REGITER_FAILED", 451},
          {"MODULE_SERVICE_ERROR", 452},
          {"CONFIGURATION_ERROR", 460},
          {"MODULE_GET_STATS_ERROR", 461},
          {"MESSAGE_CMD_LIST_ERROR", 500},
          {"STATUS_INVALID_TYPE", 1000}}},
        {PB::LogLevels_descriptor(),
         PB::LogLevels_IsValid,
         {{"LOGLEVEL_FATAL", 1},
          {"LOGLEVEL_CRITICAL", 2},
          {"LOGLEVEL_ERROR", 3},
          {"LOGLEVEL_WARN", 4},
          {"LOGLEVEL_NOTICE", 5},
          {"LOGLEVEL_INFO", 6},
          {"LOGLEVEL_DEBUG", 7},
          {"LOGLEVEL_TRACE", 8}}},
        {PB::ReportType_descriptor(),
         PB::ReportType_IsValid,
         {{"REPORT_TYPE_FILESYSTEM_SCAN", 1},
          {"REPORT_TYPE_SMB_SCAN", 2},
          {"REPORT_TYPE_EMAIL_AV_SCAN", 3},
          {"REPORT_TYPE_EMAIL_SPAM_SCAN", 4},
          {"REPORT_TYPE_URL_AV_SCAN", 5},
          {"REPORT_TYPE_URL_BL_SCAN", 6},
          {"REPORT_TYPE_INVALID", 100}}},
        {PB::JobStatusEnum_descriptor(),
         PB::JobStatusEnum_IsValid,
         {{"JOB_STATUS_OPEN", 0},
          {"JOB_STATUS_FINISHED", 1},
          {"JOB_STATUS_ERROR", 2},
          {"JOB_STATUS_EXECUTED", 3},
          {"JOB_STATUS_EXECUTE_NOW", 4},
          {"JOB_STATUS_CANCELLED", 5},
          {"JOB_STATUS_WORKING", 6},
          {"JOB_STATUS_STOP", 7},
          {"JOB_STATUS_DELETE", 8}}},
        {PB::BlockedCodes_descriptor(),
         PB::BlockedCodes_IsValid,
         {{"VIRUS_FOUND", 1},
          {"URL_BLACKLISTED", 2},
          {"SENDER_BLACKLISTED", 3},
          {"RCPT_BLACKLISTED", 4},
          {"ADMIN_URL_BLOCKED", 5},
          {"ADMIN_USER_IP_BLOCKED", 6},
          {"ADMIN_USER_BLOCKED", 7},
          {"ADMIN_MIME_BLOCKED", 8},
          {"ADMIN_DOMAIN_BLOCKED", 9},
          {"NOT_ALLOWED", 100}}},
        {PB::ScanResult_descriptor(),
         PB::ScanResult_IsValid,
         {{"ok", 0},
          {"cured", 1},
          {"infected", 2},
          {"suspicious", 3},
          {"skip", 4},
          {"deleted", 5},
          {"quarantined", 6},
          {"quarantined_back", 7},
          {"blacklisted", 8},
          {"spam", 9},
          {"bulk", 10},
          {"error", 100}}},
        {Stable::HqsTypeEnum_descriptor(), Stable::HqsTypeEnum_IsValid, {{"Main", 1}, {"Sub", 2}, {"Secondary", 3}}},
        {Server::TypeEnum_descriptor(), Server::TypeEnum_IsValid, {{"Main", 1}, {"Secondary", 2}, {"Sub", 3}}},
        {Distribution::AvailabilityEnum_descriptor(),
         Distribution::AvailabilityEnum_IsValid,
         {{"Unknown", 0}, {"Locally", 1}, {"Downloading", 2}, {"NotSupported", 3}}},
        {PB::Linux::JobTypes_descriptor(),
         PB::Linux::JobTypes_IsValid,
         {{"JOB_TYPE_ONCE", 1},
          {"JOB_TYPE_PERIODIC", 2},
          {"JOB_TYPE_QUARANTINE_MOVE_BACK", 3},
          {"JOB_TYPE_CURE_FILE", 4},
          {"JOB_TYPE_MOVE_TO_QUARANTINE", 5},
          {"JOB_TYPE_DELETE_FILE", 6},
          {"JOB_TYPE_DELETE_QUARANTINE_FILE", 7},
          {"JOB_TYPE_QUARANTINE_CURE_MOVE_BACK", 8}}},
        {PB::Linux::JobTaskType_descriptor(),
         PB::Linux::JobTaskType_IsValid,
         {{"JOB_TASK_TYPE_FILESYSTEM_SCAN", 0},
          {"JOB_TASK_TYPE_SMB_SCAN", 1},
          {"JOB_TASK_TYPE_EMAIL_SCAN", 2},
          {"JOB_TASK_TYPE_URL_SCAN", 3},
          {"JOB_TASK_TYPE_UPDATE_SIG", 4},
          {"JOB_TASK_TYPE_UPDATE_PROG", 5},
          {"JOB_TASK_TYPE_END", 6}}},
        {PB::Linux::JobIntervalMode_descriptor(),
         PB::Linux::JobIntervalMode_IsValid,
         {{"MODE_ONCE", 0},
          {"MODE_HOURLY", 1},
          {"MODE_DAILY", 2},
          {"MODE_WEEKLY", 3},
          {"MODE_MONTHLY", 4},
          {"MODE_STARTUP", 5}}},
        {PB::Linux::JobTargetType_descriptor(),
         PB::Linux::JobTargetType_IsValid,
         {{"LocalDrives", 0}, {"MemAndStartup", 1}, {"UserDefined", 2}}},
        {PB::Linux::JobPriorityEnum_descriptor(),
         PB::Linux::JobPriorityEnum_IsValid,
         {{"PRIO_HIGH", 0}, {"PRIO_MEDIUM", 1}, {"PRIO_LOW", 2}}},
        {Amavis::actionEnum_descriptor(), Amavis::actionEnum_IsValid, {{"pass", 0}, {"quarantine", 1}, {"mark", 2}}},
        {PB::Linux::ConfigFileFormatEnum_descriptor(),
         PB::Linux::ConfigFileFormatEnum_IsValid,
         {{"Text", 1}, {"Zip", 2}}},
    };
}

// Adds the enumerations declared inside a message, then descends into the messages declared inside
// it. HqsTypeEnum, for example, is found one level down, when the walk goes from
// ConfCommonStableMsg to HqsMsg. Only nested declarations are followed, not the types of fields,
// so messages that refer to each other cannot make the recursion endless. Results are added to
// what the set already holds, and neither pointer may be null.
void CollectEnums(const google::protobuf::Descriptor* type, std::set<const EnumDescriptor*>* enums)
{
    for (int i = 0; i < type->enum_type_count(); ++i) {
        enums->insert(type->enum_type(i));
    }
    for (int i = 0; i < type->nested_type_count(); ++i) {
        CollectEnums(type->nested_type(i), enums);
    }
}

TEST(EnumValues, EveryEnumerationHasExactlyItsNamesAndNumbersInOrder)
{
    // The temporary vector lives until the loop ends, so the reference to each row stays valid.
    for (const EnumCase& expected : Expected()) {
        const EnumDescriptor* descriptor = expected.descriptor;
        // All rows fail at the same source line, so the trace is what tells which enumeration
        // differs.
        SCOPED_TRACE(descriptor->full_name());
        Values actual;
        for (int i = 0; i < descriptor->value_count(); ++i) {
            actual.emplace_back(descriptor->value(i)->name(), descriptor->value(i)->number());
        }
        // Vector equality covers everything at once: a missing, additional, renamed, renumbered or
        // moved value makes the two differ. A failure does not stop the loop, so one run reports
        // all differing enumerations.
        EXPECT_EQ(actual, expected.values);
    }
}

// The generated validity test accepts the declared numbers and nothing else: not
// the gaps of CmdCodes (17 to 50, 211, 215, 401 to 411), nor numbers around the
// values, nor the ends of the int range.
TEST(EnumValues, ValidityTestsAcceptExactlyTheDeclaredNumbers)
{
    for (const EnumCase& expected : Expected()) {
        SCOPED_TRACE(expected.descriptor->full_name());
        // Only the numbers matter here; two names sharing one number would collapse into a single
        // entry.
        std::set<int> declared;
        for (const auto& value : expected.values) {
            declared.insert(value.second);
        }
        // The table's numbers run from 0 to 1000, so this range covers them all with five more on
        // either side. For CmdCodes, 16 must be accepted, 17 refused and 1001 refused. If a value
        // above 1005 is ever declared, the upper bound has to grow with it, or that value goes
        // untried.
        for (int number = -5; number <= 1005; ++number) {
            EXPECT_EQ(expected.isValid(number), declared.count(number) == 1) << number;
        }
        // The ends of the int range would reveal a test that checks only one bound or narrows the
        // number first.
        EXPECT_FALSE(expected.isValid(std::numeric_limits<int>::min()));
        EXPECT_FALSE(expected.isValid(std::numeric_limits<int>::max()));
    }
}

// Walks the schema itself and compares what it finds with the table, so that a new enumeration
// cannot go unchecked by the two tests above merely because nobody added a row.
TEST(EnumValues, NoEnumerationOfTheSchemaIsLeftOut)
{
    std::set<const EnumDescriptor*> all;
    // Imports are not followed: only enumerations declared in the files named here are collected,
    // so a new schema file has to be added to this list.
    for (const char* name : {"linux.proto", "linux_job.proto", "linux_av.proto", "linux_samba.proto",
                             "linux_amavis.proto", "linux_web.proto", "linux_report.proto",
                             "lightagent_internal_stuff.proto", "lightagent.proto", "remotescanserver.proto"}) {
        // The generated pool knows a file only if its generated code is linked into this program;
        // otherwise the lookup gives null.
        const auto* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name);
        // Has to be an assertion that ends the test, because the pointer is dereferenced right
        // below.
        ASSERT_NE(file, nullptr) << name;
        // Enumerations at file level belong to no message, so the recursive walk would not reach
        // them.
        for (int i = 0; i < file->enum_type_count(); ++i) {
            all.insert(file->enum_type(i));
        }
        for (int i = 0; i < file->message_type_count(); ++i) {
            CollectEnums(file->message_type(i), &all);
        }
    }
    std::set<const EnumDescriptor*> listed;
    for (const EnumCase& expected : Expected()) {
        listed.insert(expected.descriptor);
    }
    // A fixed count makes any addition or removal a deliberate change: a new enumeration needs its
    // row in the table and a new number here. It also keeps the comparison below from passing on
    // two sets that are short in the same way.
    EXPECT_EQ(all.size(), 28u);
    // Comparing addresses is enough, as both sides come from the same pool, which holds one
    // descriptor per enumeration. A row entered twice collapses in the set, so it cannot make up
    // for a forgotten one: 28 rows with one repeated give 27 entries, and the sets differ.
    EXPECT_EQ(listed, all);
}

} // namespace
