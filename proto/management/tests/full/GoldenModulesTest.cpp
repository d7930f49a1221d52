// Golden encodings of the module configurations, jobs and reports (the files of the
// Linux package).
#include "GoldenCheck.h"

#include "linux_amavis.pb.h"
#include "linux_av.pb.h"
#include "linux_job.pb.h"
#include "linux_report.pb.h"
#include "linux_samba.pb.h"
#include "linux_web.pb.h"

#include <gtest/gtest.h>

namespace ManagementProtoTest {

namespace PB = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
namespace Linux = PB::Linux;

// Each case pairs a lambda that fills a message with the hex text of its expected encoding. A tag
// byte is the field number times 8 plus the wire type: 08 is field 1 as a varint, 0A is field 1
// with a length. Adjacent string literals join without a space between them, so spacing in the hex
// is layout and carries no meaning.
std::vector<GoldenCase> AvModuleGoldens()
{
    return {
        Golden<Linux::MonitorOptionsMsg>(
            [](auto& m) {
                m.set_notify_user_on_detection(true);
                // An explicit false is still sent, here as 10 00, because version 2 fields track
                // presence. A field left unset adds no bytes, as notify_user_on_detection shows in
                // the next case.
                m.set_allow_user_changes(false);
            },
            "08 01  10 00"),
        Golden<Linux::ConfModuleAvMsg>(
            [](auto& m) {
                // The inner tag 6A is 13 * 8 + 2, so this is field 13 with a length. With its
                // length byte and one character it takes 3 bytes, which is the 03 after the outer
                // 0A.
                m.mutable_scanprofile()->set_exclude_paths("e");
                // Four levels deep, with each wrapper adding a tag and a length byte: the id takes
                // 3 bytes, hash_msg around it makes 5, and the job entry around that makes 7.
                // hash_msg is a required field, so an entry without it would not count as
                // initialized.
                m.mutable_jobs()->add_jobs()->mutable_hash_msg()->set_id("j");
                m.mutable_monitoroptions()->set_allow_user_changes(true);
            },
            "0A 03  6A 01 65"
            "12 07  0A 05  0A 03  0A 01 6A"
            "1A 02  10 01"),
        Golden<Linux::ConfModuleSambaMsg>([](auto& m) { m.mutable_scanprofile()->set_max_file_size(1); },
                                          "0A 02  50 01"),
    };
}

// JobConfigMsg is filled from field 1 to field 13 in order, so its hex can be read side by side
// with the setters. The serializer writes known fields by ascending number whatever the order of
// the calls, so moving a setter does not change the expected bytes.
std::vector<GoldenCase> JobDefinitionGoldens()
{
    return {
        Golden<Linux::JobHashesMsg>(
            [](auto& m) {
                auto* first = m.add_jobs();
                first->set_id("a");
                // The length argument is needed: built from the literal alone, the string would
                // end at the zero byte and be empty, giving 12 00 instead of 12 01 00.
                first->set_hash(std::string("\x00", 1));
                auto* second = m.add_jobs();
                second->set_id("b");
                second->set_hash("hh");
            },
            "0A 06  0A 01 61  12 01 00"
            "0A 07  0A 01 62  12 02 68 68"),
        Golden<Linux::JobReqMsg>([](auto& m) { m.mutable_hashes()->add_jobs()->set_id("c"); },
                                 "0A 05  0A 03  0A 01 63"),
        Golden<Linux::JobConfigMsg>(
            [](auto& m) {
                m.mutable_hash_msg()->set_id("id1");
                m.mutable_hash_msg()->set_hash("h");
                m.set_job_type(Linux::JOB_TYPE_QUARANTINE_CURE_MOVE_BACK);
                // Twelve fields of two bytes each make 24 bytes, the 18 (hex) after the tag 1A. A
                // value of 128 or more in one of them would lengthen its varint and this length
                // with it.
                auto* scan = m.mutable_scan_params();
                scan->set_use_heuristic(true);
                scan->set_scan_archives(false);
                scan->set_scan_mbr(true);
                scan->set_file_handling(PB::FILE_EXECUTABLES);
                // The four VirusHandling fields get the distinct values 3, 2, 1 and 0, so two
                // swapped field numbers would show in the bytes.
                scan->set_virus_handling_file(PB::VIRUS_QUARANTINE);
                scan->set_action_on_fail_file(PB::VIRUS_DELETE);
                scan->set_virus_handling_archive(PB::VIRUS_DESINFECT);
                scan->set_action_on_fail_archive(PB::VIRUS_REPORT_ONLY);
                scan->set_engine_usage(PB::ENGINE_AB_BOTH);
                scan->set_no_email_archives(false);
                scan->set_scan_spyware(true);
                scan->set_no_root_kits(false);
                // Six two-byte fields give 12 bytes, and the interval adds 2 bytes of header and
                // 24 of content. Together that is 38, the 26 (hex) after the tag 22.
                auto* run = m.mutable_job_params();
                run->set_user_can_cancel(true);
                run->set_no_user_notification(false);
                run->set_no_progress_report(true);
                run->set_shutdown_after_job(false);
                run->set_job_priority(Linux::PRIO_LOW);
                run->set_use_all_cpus(true);
                auto* interval = run->mutable_job_interval();
                interval->set_interval_mode(Linux::MODE_WEEKLY);
                // A day is known by its position alone, so the false entries have to be added too;
                // leaving them out would shift the later days. Unpacked, the seven entries take 14
                // of the interval's 24 bytes.
                for (const bool day : {true, false, true, false, false, false, true}) {
                    interval->add_day_of_week(day);
                }
                interval->set_use_start_time(true);
                interval->set_periodic("P");
                interval->set_start_date("S");
                m.set_jobtask_type(Linux::JOB_TASK_TYPE_UPDATE_PROG);
                m.set_job_name("n");
                m.set_group_id("g");
                m.set_job_folders("/a|/b");
                m.set_job_target_type(Linux::MemAndStartup);
                m.set_transaction_id("t");
                // The value comes from the ModuleType enumeration of the common package, where soa
                // is 6, hence 58 06.
                m.set_recipient(PB::soa);
                m.set_extended_info("x");
                m.set_virus_name("v");
            },
            "0A 08  0A 03 69 64 31  12 01 68"
            "10 08"
            "1A 18  08 01  10 00  18 01  20 01  28 03  30 02  38 01  40 00  48 02  50 00  58 01  60 00"
            "22 26  08 01  10 00  18 01  20 00  28 02  30 01"
            "       3A 18  08 03"
            "              10 01  10 00  10 01  10 00  10 00  10 00  10 01" // unpacked, Monday first
            "              18 01  22 01 50  2A 01 53"
            "28 05"
            "32 01 6E"
            "3A 01 67"
            "42 05 2F 61 7C 2F 62"
            "48 01"
            "52 01 74"
            "58 06"
            "62 01 78"
            "6A 01 76"),
        Golden<Linux::JobRespMsg>(
            [](auto& m) {
                m.add_jobs()->mutable_hash_msg()->set_id("p");
                // hash_msg now holds two fields of 3 bytes, so its length is 06. Its 2 header
                // bytes and the 2 bytes of the job type bring the entry to 10, written 0A, which
                // here is a length and not a tag.
                auto* second = m.add_jobs();
                second->mutable_hash_msg()->set_id("q");
                second->mutable_hash_msg()->set_hash("r");
                second->set_job_type(Linux::JOB_TYPE_PERIODIC);
            },
            "0A 05  0A 03  0A 01 70"
            "0A 0A  0A 06  0A 01 71  12 01 72  10 02"),
    };
}

// The status and response messages are encoded alone first and then as repeated entries of the
// progress messages, so a mismatch in just the later cases points at the wrapper.
std::vector<GoldenCase> JobProgressGoldens()
{
    return {
        Golden<Linux::JobStatusMsg>(
            [](auto& m) {
                m.set_id("J");
                // Varints carry 7 bits per byte, lowest group first, with the top bit set while
                // more follow. 1000 is 7 * 128 + 104, so it becomes E8 (104 + 128) and 07.
                m.set_total_files(1000);
                m.set_scanned_files(999);
                // In a signed 32-bit field this value would turn negative and be sign-extended to
                // ten bytes instead of the five expected here.
                m.set_infected_files(3000000000u); // above the int32 range: an unsigned field
                m.set_job_status(PB::JOB_STATUS_DELETE);
                m.set_last_execute_date("2024");
            },
            "0A 01 4A  10 E8 07  18 E7 07  20 80 BC C1 96 0B  28 08  32 04 32 30 32 34"),
        Golden<Linux::JobStatusResMsg>(
            [](auto& m) {
                m.set_id("K");
                m.set_cancel(true);
                m.set_start_now(false);
                m.set_delete_now(true);
            },
            "0A 01 4B  10 01  18 00  20 01"),
        Golden<Linux::JobProgressMsg>(
            [](auto& m) {
                auto* stopped = m.add_job_status_msg();
                stopped->set_id("a");
                stopped->set_job_status(PB::JOB_STATUS_STOP);
                auto* open = m.add_job_status_msg();
                open->set_id("b");
                // Zero is kept on the wire as 10 00 once it has been set, so a receiver can tell a
                // count of zero from a count that was not given.
                open->set_total_files(0);
            },
            "0A 05  0A 01 61  28 07"
            "0A 05  0A 01 62  10 00"),
        Golden<Linux::JobProgressResMsg>(
            [](auto& m) {
                auto* cancel = m.add_job_status_resp_msg();
                cancel->set_id("c");
                cancel->set_cancel(true);
                auto* start = m.add_job_status_resp_msg();
                start->set_id("d");
                start->set_start_now(true);
            },
            "0A 05  0A 01 63  10 01"
            "0A 05  0A 01 64  18 01"),
    };
}

// From field 16 on, the tag no longer fits one byte. Field 19 with a length is 19 * 8 + 2 = 154,
// written as the varint 9A 01, so many lines below start with a byte pair whose second half is 01.
std::vector<GoldenCase> ReportUploadGoldens()
{
    return {
        Golden<Linux::ReportSpamFilterMsg>(
            [](auto& m) {
                m.set_from_sender("F");
                m.set_blocked_reason(PB::SENDER_BLACKLISTED);
                m.set_sender_email("s@x");
                // A repeated string gets its own tag and length per element, and the order of the
                // calls is the order on the wire.
                m.add_rcpt_email("r1");
                m.add_rcpt_email("r2");
                m.set_email_subject("S");
                m.set_spam_score("9.5");
            },
            "9A 01 01 46  A8 01 03  BA 01 03 73 40 78  C2 01 02 72 31  C2 01 02 72 32"
            "CA 01 01 53  EA 01 03 39 2E 35"),
        Golden<Linux::ReportAVMsg>(
            [](auto& m) {
                m.set_file_name("/f");
                m.set_virus_name("Vir");
                m.set_quar_file("q");
                m.set_archive_name("a.zip");
                m.set_quarantined(true);
            },
            "22 02 2F 66  2A 03 56 69 72  42 01 71  52 05 61 2E 7A 69 70  D0 01 01"),
        Golden<Linux::ReportWebFilterMsg>(
            [](auto& m) {
                // Field 21 is blocked_reason here and in ReportSpamFilterMsg, but field 23 is
                // detailed_str here and sender_email there. Numbers are scoped to their message,
                // so the two layouts cannot be exchanged.
                m.set_blocked_reason(PB::ADMIN_DOMAIN_BLOCKED);
                m.set_url("http://u");
                m.set_detailed_str("d");
            },
            "A8 01 09  B2 01 08 68 74 74 70 3A 2F 2F 75  BA 01 01 64"),
        Golden<Linux::ReportMsg>(
            [](auto& m) {
                m.set_type(PB::REPORT_TYPE_URL_BL_SCAN);
                m.set_date("D");
                m.set_sender(22);
                m.set_state(3000000000u);
                m.set_extended_data("e");
                m.set_error("E");
                m.set_report_guid("\x01");
                m.set_user_name("u");
                m.set_unknown("k");
                m.set_time_bias("+1");
                m.set_notified(true);
                m.set_engine(PB::ENGINE_TYPE_ALL);
                // The three sub-reports take fields 13, 14 and 15, the last numbers with a
                // one-byte tag; transaction_guid, field 16, needs 82 01. They are separate
                // optional fields, so one report can hold all three together.
                m.mutable_wfr()->set_url("w");
                m.mutable_avr()->set_file_name("f");
                m.mutable_sfr()->set_spam_score("1");
                m.set_transaction_guid("tg");
                m.set_user_ip("1.1");
            },
            "08 06  12 01 44  18 16  20 80 BC C1 96 0B  2A 01 65  32 01 45  3A 01 01  42 01 75"
            "4A 01 6B  52 02 2B 31  58 01  60 03"
            "6A 04  B2 01 01 77"
            "72 03  22 01 66"
            "7A 04  EA 01 01 31"
            "82 01 02 74 67"
            "8A 01 03 31 2E 31"),
        Golden<Linux::ClientReportMsgGroup>(
            [](auto& m) {
                m.add_report_group()->set_date("x");
                m.add_report_group()->set_type(PB::REPORT_TYPE_SMB_SCAN);
            },
            "0A 03  12 01 78"
            "0A 02  08 02"),
        Golden<Linux::ClientReportMsg>(
            [](auto& m) {
                // A bytes field carries its content as it is: 08 01 is copied behind the length
                // and not checked for being a valid message.
                m.add_ser_reports(std::string("\x08\x01", 2));
                // An empty element still occupies its place in the list, as a tag with length zero
                // (0A 00).
                m.add_ser_reports("");
                m.add_group_reports("g");
            },
            "0A 02 08 01  0A 00  12 01 67"),
    };
}

// HandlingMsg occurs in two places: inside each spam level, next to the level number, and directly
// as the virus handling. Its own fields start at number 2, which is why its content opens with 12.
std::vector<GoldenCase> AmavisGoldens()
{
    using Amavis = Linux::ConfModuleAmavisMsg;
    return {Golden<Amavis>(
        [](auto& m) {
            m.set_enable_vir_scan(true);
            m.set_enable_spam_scan(false);
            auto* low = m.add_spam_handling_options();
            // The handling content is 5 + 3 + 2 + 2 = 12 bytes, its 0C. Two header bytes and the
            // two of the level bring the entry to 16, its 10 (hex).
            low->set_level(3);
            low->mutable_handling()->set_prepend_subject_mail("[S]");
            low->mutable_handling()->set_disclaimer_text("d");
            low->mutable_handling()->set_action(Amavis::quarantine);
            low->mutable_handling()->set_enable_reports(true);
            auto* high = m.add_spam_handling_options();
            high->set_level(7);
            high->mutable_handling()->set_prepend_subject_mail("p");
            // An empty string that was set is sent as 1A 00, unlike one that was not set, which
            // would shorten both enclosing lengths by two.
            high->mutable_handling()->set_disclaimer_text("");
            high->mutable_handling()->set_action(Amavis::mark);
            high->mutable_handling()->set_enable_reports(false);
            auto* virus = m.mutable_av_handling_options();
            virus->set_prepend_subject_mail("V");
            virus->set_disclaimer_text("vd");
            // pass has the value 0 and is still written (20 00); quarantine is 1 and mark is 2.
            virus->set_action(Amavis::pass);
            virus->set_enable_reports(true);
            m.set_add_spam_hdr_all_mail("yes");
            m.set_disclaimer_text("D");
            m.add_blacklist_senders("b1");
            m.add_blacklist_senders("b2");
            m.add_whitelist_senders("w");
            // 2^20 is 64 * 2^14, so the two low 7-bit groups are empty (80 80) and the third holds
            // 40 (hex).
            m.set_max_mail_scan_size(1048576);
            m.set_local_domains("ex.org");
        },
        "08 01  10 00"
        "1A 10  08 03  12 0C  12 03 5B 53 5D  1A 01 64  20 01  28 01"
        "1A 0D  08 07  12 09  12 01 70  1A 00  20 02  28 00"
        "22 0B  12 01 56  1A 02 76 64  20 00  28 01"
        "2A 03 79 65 73"
        "32 01 44"
        "4A 02 62 31  4A 02 62 32"
        "52 01 77"
        "58 80 80 40"
        "62 06 65 78 2E 6F 72 67")};
}

std::vector<GoldenCase> WebFilterGoldens()
{
    return {
        Golden<Linux::ConfSquidMsg>(
            [](auto& m) {
                m.set_public_key("\x01");
                m.set_private_key("\x02\x03");
                m.set_file_format(Linux::Zip);
                m.set_config_file("c");
            },
            "0A 01 01  12 02 02 03  18 02  22 01 63"),
        Golden<Linux::ConfICapMsg>(
            [](auto& m) {
                // The two settings that ConfSquidMsg keeps in fields 3 and 4 are fields 10 and 11
                // here, so the tags become 50 and 5A.
                m.set_file_format(Linux::Text);
                m.set_config_file("i");
            },
            "50 01  5A 01 69"),
        Golden<Linux::ConfWebFilterPluginMsg>(
            [](auto& m) {
                m.set_enable_av_scan(true);
                m.set_enable_url_bl_scan(false);
                m.set_reports_enabled(true);
                m.set_max_send_delay_in_millis(250);
                m.set_client_ip_hdr("X-IP");
                m.set_client_user_name_hdr("X-U");
                // The set bit falls in the fifth 7-bit group, as 32 * 2^28, giving four bytes of
                // 80 and a final 20. Cut to 32 bits the value would be 0.
                m.set_max_file_scan_size(8589934592u); // 2^33: beyond 32 bits
                m.set_av_profile_name("AV");
                m.set_bl_profile_name("BL");
                // The whitelists run mime types, domains, IPs as fields 11 to 13, while the
                // blacklists run the other way, IPs, domains, mime types, as fields 15 to 17.
                // Number 14 does not occur in this encoding.
                m.add_whitelisted_mime_types("t/a");
                m.add_whitelisted_mime_types("t/b");
                m.add_whitelisted_domains("w.d");
                m.add_whitelisted_ips("1.1");
                m.add_blacklisted_ips("2.2");
                m.add_blacklisted_domains("b.d");
                m.add_blacklisted_mime_types("t/c");
            },
            "08 01  10 00  18 01  20 FA 01"
            "32 04 58 2D 49 50  3A 03 58 2D 55"
            "40 80 80 80 80 20"
            "4A 02 41 56  52 02 42 4C"
            "5A 03 74 2F 61  5A 03 74 2F 62  62 03 77 2E 64  6A 03 31 2E 31"
            "7A 03 32 2E 32  82 01 03 62 2E 64  8A 01 03 74 2F 63"),
        Golden<Linux::ConfModuleWebFilterMsg>(
            [](auto& m) {
                m.mutable_web_filter_plugin()->set_enable_av_scan(false);
                // Setting a field to the empty string still marks it as present, so the nested
                // message has two bytes of content (5A 00) instead of none.
                m.mutable_icap_settings()->set_config_file("");
                m.mutable_squid_settings()->set_file_format(Linux::Text);
            },
            "0A 02  08 00"
            "12 02  5A 00"
            "1A 02  18 01"),
    };
}

TEST(GoldenBytes, AvAndSambaModuleConfiguration) { ExpectGoldens(AvModuleGoldens()); }
TEST(GoldenBytes, JobDefinitions) { ExpectGoldens(JobDefinitionGoldens()); }
TEST(GoldenBytes, JobStatusAndProgress) { ExpectGoldens(JobProgressGoldens()); }
TEST(GoldenBytes, ReportUpload) { ExpectGoldens(ReportUploadGoldens()); }
TEST(GoldenBytes, AmavisModuleConfiguration) { ExpectGoldens(AmavisGoldens()); }
TEST(GoldenBytes, WebFilterModuleConfiguration) { ExpectGoldens(WebFilterGoldens()); }

} // namespace ManagementProtoTest
