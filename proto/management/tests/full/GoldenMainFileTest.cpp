// Golden encodings of the messages of linux.proto.
#include "GoldenCheck.h"

#include "linux.pb.h"

#include <gtest/gtest.h>

namespace ManagementProtoTest {

namespace PB = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

// The serialiser writes fields in ascending field number, so the hex follows the schema's
// numbering, not the order of the setter calls. A field added to one of these messages fails its
// case until both the lambda and the hex include it.
std::vector<GoldenCase> VersionGoldens()
{
    return {
        Golden<PB::ActivateReqMsg>([](auto& m) { m.set_identifier("id"); }, "0A 02 69 64"),
        Golden<PB::ActivateRespMsg>([](auto& m) { m.set_accesskey("ak"); }, "0A 02 61 6B"),
        Golden<PB::LoginReqMsg>([](auto& m) { m.set_accesskey("k"); }, "0A 01 6B"),
        Golden<PB::LoginRespMsg>(
            [](auto& m) {
                m.set_token("t");
                // 300 is 44 + 2 * 128, so the varint is AC 02.
                m.set_timeout(300);
            },
            "0A 01 74"
            "10 AC 02"),
        // A negative int32 takes ten bytes.
        Golden<PB::VersionMsg>(
            [](auto& m) {
                // The value is sign-extended to 64 bits before encoding. Ten groups of seven bits
                // are then needed, and the last, 01, holds just the top bit.
                m.set_engine(-2);
                m.set_version("v");
                m.set_timestamp("ts");
                m.set_internal(7);
            },
            "08 FE FF FF FF FF FF FF FF FF 01"
            "12 01 76"
            "1A 02 74 73"
            "20 07"),
        Golden<PB::ModuleVersionMsg>(
            [](auto& m) {
                m.set_main_version("m");
                // Each entry is 12 bytes, the 0C after its key: 4 for the name, 3 for the version,
                // 3 for the timestamp and 2 for the flag.
                auto* first = m.add_module_list();
                first->set_name("n1");
                first->set_version("1");
                first->set_last_successful_update_timestamp("t");
                first->set_installed(true);
                auto* second = m.add_module_list();
                second->set_name("n2");
                second->set_version("2");
                second->set_last_successful_update_timestamp("u");
                // The opposite flag from the first entry. False is still written, as 20 00, so
                // both entries have the same length.
                second->set_installed(false);
                m.set_repo_version("r");
                m.set_script_checksum("c");
            },
            "0A 01 6D"
            "12 0C  0A 02 6E 31  12 01 31  1A 01 74  20 01"
            "12 0C  0A 02 6E 32  12 01 32  1A 01 75  20 00"
            "1A 01 72"
            "22 01 63"),
        Golden<PB::SignatureMsg>(
            [](auto& m) {
                m.set_last_successful_update_timestamp("l");
                m.set_rollback_block_engine_a_timestamp("a");
                m.set_rollback_block_engine_b_timestamp("b");
                // Versions are field 4 and so follow the three timestamps. Each entry takes 2 + 3
                // + 3 + 2 = 10 bytes, the 0A after key 22.
                auto* first = m.add_versions();
                first->set_engine(1);
                first->set_version("x");
                first->set_timestamp("y");
                first->set_internal(2);
                auto* second = m.add_versions();
                // 18 is hex 12, the same byte as the key of the version that follows. In 08 12 12
                // 01 7A the first 12 is the engine and the second the key.
                second->set_engine(18);
                second->set_version("z");
                second->set_timestamp("w");
                second->set_internal(3);
            },
            "0A 01 6C"
            "12 01 61"
            "1A 01 62"
            "22 0A  08 01  12 01 78  1A 01 79  20 02"
            "22 0A  08 12  12 01 7A  1A 01 77  20 03"),
    };
}

// One case fills the whole tree, because the field check descends into the types nested in
// MachineInfoMsg. Each part starts with its key and a length that covers all the indented lines
// below it, so changing any string means correcting that length, and those of the messages around
// it, as well. For network the fields add up to 3 + 5 + 7 + 5 + 5 + 5 + 4 + 3 = 37, hex 25.
std::vector<GoldenCase> MachineInfoGoldens()
{
    return {Golden<PB::MachineInfoMsg>(
        [](auto& m) {
            auto* network = m.mutable_network();
            network->set_host_name("h");
            network->set_nic_name("en0");
            network->set_mac_addr("00-1C");
            network->set_ipv4("1.2");
            network->set_ipv6("::1");
            network->set_subnet_mask("255");
            network->set_default_gateway("gw");
            network->set_dhcp_srv("d");
            auto* hardware = m.mutable_hardware();
            hardware->set_cpu_identifier("ci");
            hardware->set_cpu_name("cn");
            hardware->set_cpu_vendor("cv");
            // 2400 is 96 + 18 * 128, giving E0 12.
            hardware->set_cpu_speed_mhz(2400);
            hardware->set_board_manufacturer("bm");
            hardware->set_board_product("bp");
            hardware->set_board_version("bv");
            hardware->set_bios_vendor("iv");
            hardware->set_bios_release_date("id");
            hardware->set_bios_version("ib");
            // 16384 is 2^14, the first value to need three varint bytes: 80 80 01.
            hardware->set_memory_mb(16384);
            // The largest 32-bit unsigned value. It takes five bytes, four full groups and 0F for
            // the remaining four bits; a signed int32 field holding the same bits would be
            // extended to ten.
            hardware->set_disk_mb(4294967295u);
            auto* os = m.mutable_os();
            os->set_os_name("Mac");
            os->set_os_version("14");
            os->set_os_distribution("Mac OS X");
            os->set_kernel_version("23");
            auto* memory = m.mutable_memory();
            memory->set_sys_disk_free_mb(1);
            memory->set_all_disks_free_mb(2);
            memory->set_sys_disk_free_mb_statistic("s");
            memory->set_all_disks_free_mb_statistic("a");
            auto* client = m.mutable_client();
            client->set_client_version("1.0");
            client->set_last_successful_update_timestamp("L");
            // Two elements show that this repeated enumeration is not packed: 18 01 18 08. Packed,
            // it would be 1A 02 01 08, which is just as long and which a parser accepts as well,
            // so it is the byte comparison that tells the two forms apart.
            client->add_installed_modules(PB::av);
            client->add_installed_modules(PB::lightagent);
            client->set_pgm_last_successful_update_timestamp("P");
            client->set_pgm_update_status(PB::UNINSTALLING);
            auto* signatureUpdate = m.mutable_signature_update();
            auto* signature = signatureUpdate->mutable_signature();
            signature->set_last_successful_update_timestamp("x");
            signature->set_rollback_block_engine_a_timestamp("y");
            signature->set_rollback_block_engine_b_timestamp("z");
            auto* version = signature->add_versions();
            version->set_engine(18);
            version->set_version("v");
            version->set_timestamp("t");
            // Zero is set explicitly and appears as 20 00. Without the call the field check would
            // report the field as unset if it descended here, and the entry would be two bytes
            // shorter.
            version->set_internal(0);
            // 102 is hex 66. With its key it adds 2 bytes to the 23 of the wrapped signature,
            // which gives the outer length 19, or 25.
            signatureUpdate->set_sig_update_status(102);
            auto* modules = m.mutable_module_versions();
            modules->set_main_version("9");
            // The entry has 11 bytes (0B), 13 with its key and length; the three strings around it
            // add 9, for 22 in all, hex 16.
            auto* entry = modules->add_module_list();
            entry->set_name("a");
            entry->set_version("b");
            entry->set_last_successful_update_timestamp("c");
            entry->set_installed(true);
            modules->set_repo_version("r");
            modules->set_script_checksum("s");
        },
        // network
        "0A 25"
        "  0A 01 68  12 03 65 6E 30  1A 05 30 30 2D 31 43  22 03 31 2E 32"
        "  2A 03 3A 3A 31  32 03 32 35 35  3A 02 67 77  42 01 64"
        // hardware: 2400, 16384 and 4294967295 as varints
        "12 31"
        "  0A 02 63 69  12 02 63 6E  1A 02 63 76  20 E0 12"
        "  2A 02 62 6D  32 02 62 70  3A 02 62 76  42 02 69 76  4A 02 69 64  52 02 69 62"
        "  58 80 80 01  60 FF FF FF FF 0F"
        // os
        "1A 17  0A 03 4D 61 63  12 02 31 34  1A 08 4D 61 63 20 4F 53 20 58  22 02 32 33"
        // memory
        "22 0A  08 01  10 02  1A 01 73  22 01 61"
        // client: the repeated enumeration one key per element
        "2A 11  0A 03 31 2E 30  12 01 4C  18 01  18 08  22 01 50  28 03"
        // signature_update
        "32 19"
        "  0A 15  0A 01 78  12 01 79  1A 01 7A  22 0A  08 12  12 01 76  1A 01 74  20 00"
        "  10 66"
        // module_versions
        "3A 16  0A 01 39  12 0B  0A 01 61  12 01 62  1A 01 63  20 01  1A 01 72  22 01 73")};
}

// The first message fills the hash list completely. The second only wraps such a list, so a single
// plugin type is enough there: 08 07 is wrapped by 0A 02 and then by 0A 04.
std::vector<GoldenCase> ConfRequestGoldens()
{
    return {
        Golden<PB::ConfHashesMsg>(
            [](auto& m) {
                auto* samba = m.add_plugins();
                samba->set_type(PB::samba);
                samba->set_hash("h1");
                auto* av = m.add_plugins();
                av->set_type(PB::av);
                // A hash that is set but empty is kept as 12 00, so this entry has length 04
                // against 06 for the one with a two-character hash.
                av->set_hash("");
                // The hash is raw bytes beginning with zero, so the length has to be passed; a
                // plain literal would stop at the first byte.
                m.set_config_stable(std::string("\x00\xFF", 2));
                m.set_config_volatile("v");
            },
            "0A 06  08 02  12 02 68 31"
            "0A 04  08 01  12 00"
            "12 02 00 FF"
            "1A 01 76"),
        Golden<PB::ConfReqMsg>(
            [](auto& m) { m.mutable_hashes()->add_plugins()->set_type(PB::remotescanserver); },
            "0A 04  0A 02  08 07"),
    };
}

// The stable message nests settings two levels deep, while the volatile one is mostly flags around
// two shared messages. ConfAnswerGoldens embeds both with a single field each and relies on these
// cases for full coverage.
std::vector<GoldenCase> CommonConfGoldens()
{
    return {
        Golden<PB::ConfCommonStableMsg>(
            [](auto& m) {
                auto* hqs = m.mutable_hqs();
                // This Secondary is encoded as 3. The enumerator of the same name in
                // ConfRespMsg::ServerMsg is 2, so the two cannot be exchanged.
                hqs->set_hqs_type(PB::ConfCommonStableMsg::HqsMsg::Secondary);
                hqs->set_hqs_version("5");
                hqs->set_hqs_main_name("m:1");
                hqs->set_hqs_secondary_name("s");
                // The update block is 52 bytes, hex 34: 2 for the source, 15 for the account, 19
                // for the proxy and 16 for the modes, time stamps and flags. The account and proxy
                // figures include their own key and length.
                auto* update = m.mutable_update();
                update->set_update_source(PB::Auto);
                auto* account = update->mutable_user_account();
                account->set_user("u");
                account->set_password("p");
                account->set_region("europ");
                auto* proxy = update->mutable_proxy();
                proxy->set_use(true);
                proxy->set_address("px");
                // 8080 is 16 + 63 * 128, hence 90 3F.
                proxy->set_port(8080);
                proxy->set_user("pu");
                proxy->set_password("pp");
                update->set_update_mode(PB::HOURLY);
                update->set_update_time_stamp("t1");
                // Encoded as 5 in field 6 (30 05), apart from the signature update mode, which is
                // 2 in field 4 (20 02).
                update->set_pgm_update_mode(PB::FORCE_UNINSTALL);
                update->set_pgm_update_time_stamp("t2");
                update->set_auto_load_sig_update(true);
                // The two auto-load flags get opposite values, so exchanging their field numbers
                // would change the bytes: 40 01 48 00.
                update->set_auto_load_pgm_update(false);
                m.set_responsible_host("rh");
                m.set_options_password("op");
            },
            "0A 0D  08 03  12 01 35  1A 03 6D 3A 31  22 01 73"
            "12 34"
            "  08 03"
            "  12 0D  0A 01 75  12 01 70  1A 05 65 75 72 6F 70"
            "  1A 11  08 01  12 02 70 78  18 90 3F  22 02 70 75  2A 02 70 70"
            "  20 02  2A 02 74 31  30 05  3A 02 74 32  40 01  48 00"
            "1A 02 72 68"
            "22 02 6F 70"),
        Golden<PB::ConfCommonVolatileMsg>(
            [](auto& m) {
                // The three timestamps take 9 bytes and the version entry 12 with its key and
                // length, which gives 21, hex 15.
                auto* signature = m.mutable_signature();
                signature->set_last_successful_update_timestamp("a");
                signature->set_rollback_block_engine_a_timestamp("b");
                signature->set_rollback_block_engine_b_timestamp("c");
                auto* version = signature->add_versions();
                version->set_engine(1);
                version->set_version("d");
                version->set_timestamp("e");
                version->set_internal(4);
                // The three neighbouring flags alternate between true and false, 10 01 18 00 20
                // 01, so that a mix-up between adjacent ones shows.
                m.set_allow_user_settings(true);
                m.set_allow_user_scan(false);
                m.set_allow_user_update(true);
                auto* modules = m.mutable_module_versions();
                modules->set_main_version("f");
                auto* entry = modules->add_module_list();
                entry->set_name("1");
                entry->set_version("g");
                entry->set_last_successful_update_timestamp("h");
                entry->set_installed(false);
                modules->set_repo_version("i");
                modules->set_script_checksum("j");
                m.set_sync_interval_seconds(300);
                // Field 7, written after the interval in field 6 as 38 00.
                m.set_allow_user_quarantine(false);
            },
            "0A 15  0A 01 61  12 01 62  1A 01 63  22 0A  08 01  12 01 64  1A 01 65  20 04"
            "10 01"
            "18 00"
            "20 01"
            "2A 16  0A 01 66  12 0B  0A 01 31  12 01 67  1A 01 68  20 00  1A 01 69  22 01 6A"
            "30 AC 02"
            "38 00"),
    };
}

// Repeated servers and modules each get two elements with different values, which checks their
// order as well as their content. The hashes and the common configuration are messages of their
// own with full cases elsewhere, so here they carry only what is needed to be present.
std::vector<GoldenCase> ConfAnswerGoldens()
{
    return {Golden<PB::ConfRespMsg>(
        [](auto& m) {
            auto* sub = m.add_servers();
            sub->set_type(PB::ConfRespMsg::ServerMsg::Sub);
            sub->set_name("sub");
            auto* secondary = m.add_servers();
            // Encoded as 2 here, and Sub as 3. With the eight-character name the element has 2 +
            // 10 = 12 bytes, hex 0C.
            secondary->set_type(PB::ConfRespMsg::ServerMsg::Secondary);
            secondary->set_name("sec:8443");
            auto* hashes = m.mutable_hashes();
            // The plugin entry takes 7 bytes with its key and length, and each of the two
            // configuration hashes 3, so the whole is 13, hex 0D.
            auto* icap = hashes->add_plugins();
            icap->set_type(PB::icap);
            icap->set_hash("H");
            hashes->set_config_stable("S");
            hashes->set_config_volatile("V");
            auto* soa = m.add_modules();
            soa->set_type(PB::soa);
            soa->set_activated(true);
            soa->set_uninstall_request(false);
            // The module configuration is carried as opaque bytes. These two look like an encoded
            // field themselves, but the outer message only gives them a length: 22 02 08 01.
            soa->set_conf(std::string("\x08\x01", 2));
            auto* ecap = m.add_modules();
            ecap->set_type(PB::ecap);
            ecap->set_activated(false);
            ecap->set_uninstall_request(true);
            // Set but empty, so 22 00 is written: a module with an empty configuration stays
            // distinct from one with none. The flags are also the reverse of those in the first
            // module.
            ecap->set_conf("");
            m.mutable_config_stable()->set_responsible_host("r");
            // Only the interval is set, field 6 of the volatile message, so 90 appears as 30 5A
            // inside a two-byte sub-message.
            m.mutable_config_volatile()->set_sync_interval_seconds(90);
        },
        "0A 07  08 03  12 03 73 75 62"
        "0A 0C  08 02  12 08 73 65 63 3A 38 34 34 33"
        "12 0D  0A 05  08 04  12 01 48  12 01 53  1A 01 56"
        "1A 0A  08 06  10 01  18 00  22 02 08 01"
        "1A 08  08 03  10 00  18 01  22 00"
        "22 03  1A 01 72"
        "2A 02  30 5A")};
}

// The message has 21 fields, and from field 16 on the key itself needs two bytes: 16 << 3 is 128,
// written 80 01. In 80 01 00 the value is therefore the final 00, not the 01.
std::vector<GoldenCase> ScanProfileGoldens()
{
    return {Golden<PB::ScanProfileMsg>(
        [](auto& m) {
            m.set_profile("p");
            m.set_engines(PB::ENGINE_AB_OPTIMIZED);
            // For the main actions the archive comes first: field 3 is the archive (18 02), field
            // 4 the file (20 03). Keep the two values different, or an exchange would go
            // unnoticed.
            m.set_archive_action(PB::VIRUS_DELETE);
            m.set_file_action(PB::VIRUS_QUARANTINE);
            m.set_file_types(PB::FILE_ALL);
            m.set_heuristic(true);
            m.set_check_archives(false);
            m.set_check_system_area(true);
            // The field is number 9, so its key is 48; the five value bytes sum to 18 << 28 plus
            // the lower groups.
            m.set_max_archive_size(5000000000u);
            m.set_max_file_size(1);
            m.set_boot_scan(false);
            m.set_enabled(true);
            // The separators are ordinary characters in the string: its six characters travel
            // unchanged after 6A 06.
            m.set_exclude_paths("X>C>/v");
            m.set_update_progress("u");
            m.set_disinfect(true);
            m.set_report(false);
            m.set_current_status(true);
            m.set_disable_type(PB::DISABLE_TIME);
            m.set_disable_minutes(15);
            // The fallback actions are numbered the other way round from the main ones: the file
            // is field 20 (A0 01 01) and the archive field 21 (A8 01 00).
            m.set_action_on_fail_file(PB::VIRUS_DESINFECT);
            // This enumerator has the value 0, yet it is written because the field was set.
            m.set_action_on_fail_archive(PB::VIRUS_REPORT_ONLY);
        },
        "0A 01 70  10 03  18 02  20 03  28 02  30 01  38 00  40 01"
        "48 80 E4 97 D0 12"  // 5000000000 needs more than 32 bits
        "50 01  58 00  60 01"
        "6A 06 58 3E 43 3E 2F 76"
        "72 01 75  78 01"
        "80 01 00  88 01 01  90 01 02  98 01 0F  A0 01 01  A8 01 00")};
}

// An entry's details travel in a bytes field, so the field check cannot reach the nested scan
// types through LogReqMsg. They get cases of their own, or the schema test would report them.
// Those with an empty lambda have no fields to set and encode to an empty string.
std::vector<GoldenCase> LogGoldens()
{
    return {
        Golden<PB::LogReqMsg>(
            [](auto& m) {
                auto* first = m.add_logs();
                first->set_timestamp("t");
                first->set_type(PB::UrlScan);
                // The payload need not be a valid scan message: it is compared as plain bytes, 1A
                // 02 01 02.
                first->set_conf(std::string("\x01\x02", 2));
                auto* second = m.add_logs();
                second->set_timestamp("u");
                second->set_type(PB::FileScan);
                second->set_conf("");
            },
            "0A 09  0A 01 74  10 04  1A 02 01 02"
            "0A 07  0A 01 75  10 01  1A 00"),
        Golden<PB::LogReqMsg::FileScanMsg>(
            [](auto& m) {
                m.set_sender(5);
                // A negative state is extended to 64 bits and takes ten value bytes, of which only
                // the first, FD, differs from that of -1.
                m.set_state(-3);
                m.set_file_name("f");
                m.set_virus_name("v");
            },
            "08 05  10 FD FF FF FF FF FF FF FF FF 01  1A 01 66  22 01 76"),
        Golden<PB::LogReqMsg::SmbScanMsg>([](auto&) {}, ""),
        Golden<PB::LogReqMsg::EmailScanMsg>([](auto&) {}, ""),
        Golden<PB::LogReqMsg::UrlScanMsg>([](auto&) {}, ""),
        Golden<PB::LogRespMsg>(
            [](auto& m) {
                auto* first = m.add_logs();
                first->set_type(PB::EmailScan);
                // The lowest group holds 1 (81), four empty groups follow, and 20 is 32 << 35,
                // which is 2^40.
                first->set_id(1099511627777); // 2^40 + 1: beyond 32 bits
                auto* second = m.add_logs();
                second->set_type(PB::SmbScan);
                // Ten value bytes plus their key and the two bytes of the type give the length 0D,
                // 13.
                second->set_id(-1);
            },
            "0A 09  08 03  10 81 80 80 80 80 20"
            "0A 0D  08 02  10 FF FF FF FF FF FF FF FF FF 01"),
    };
}

// MoveQuarMsg is not set by the status entries here, so it has a case of its own to count as
// covered.
std::vector<GoldenCase> JobStatusRequestGoldens()
{
    return {
        Golden<PB::JobStatusReqMsg>(
            [](auto& m) {
                auto* first = m.add_status();
                first->set_id(7);
                // Calling the mutable accessor is enough to mark the sub-message as present.
                // Nothing is set in it, so it is written as 12 00; without the call the field
                // would be absent.
                first->mutable_file_delete();
                auto* second = m.add_status();
                // 300 takes two varint bytes where 7 takes one, so this entry is 05 long and the
                // first 04.
                second->set_id(300);
                second->mutable_file_delete();
            },
            "0A 04  08 07  12 00"
            "0A 05  08 AC 02  12 00"),
        Golden<PB::JobStatusReqMsg::MoveQuarMsg>([](auto&) {}, ""),
    };
}

// The response nests files inside updates, so its lengths depend on each other: the file entries
// are 10 and 8 bytes, 12 and 10 with key and length, and together with 2 for the engine and 3 each
// for version and address they make 30, hex 1E.
std::vector<GoldenCase> SigUpdateGoldens()
{
    return {
        Golden<PB::SigUpdateReqMsg>(
            [](auto& m) {
                auto* own = m.add_engines();
                own->set_engine(13);
                own->set_current_version("1");
                auto* bd = m.add_engines();
                // Engine 18 is the byte 12, again next to the identical key of the version.
                bd->set_engine(18);
                bd->set_current_version("2");
            },
            "0A 05  08 0D  12 01 31"
            "0A 05  08 12  12 01 32"),
        Golden<PB::SigUpdateRespMsg>(
            [](auto& m) {
                auto* update = m.add_updates();
                update->set_engine(5);
                update->set_version("v");
                auto* first = update->add_files();
                first->set_name("n");
                // The length is a string field, so 10 is written as the characters 31 30 and not
                // as a varint.
                first->set_length("10");
                first->set_hash("h");
                auto* second = update->add_files();
                second->set_name("m");
                // An empty string still counts as set and gives 12 00.
                second->set_length("");
                second->set_hash("g");
                update->set_download_uri("u");
            },
            "0A 1E"
            "  08 05  12 01 76"
            "  1A 0A  0A 01 6E  12 02 31 30  1A 01 68"
            "  1A 08  0A 01 6D  12 00  1A 01 67"
            "  22 01 75"),
        Golden<PB::DistributionQueryRespMsg>(
            [](auto& m) {
                m.set_availability(PB::DistributionQueryRespMsg::NotSupported);
                m.set_progress(50);
                m.add_distribution("a");
                // An empty element of a repeated string is not dropped: 1A 00 keeps the count at
                // two when parsed back.
                m.add_distribution("");
                m.set_componentsource("cs");
                m.set_localversion("lv");
            },
            "08 03  10 32  1A 01 61  1A 00  22 02 63 73  2A 02 6C 76"),
    };
}

// The three specialised records have full cases of their own, so the general record only needs
// each of them present, and the list only needs elements.
std::vector<GoldenCase> ReportRecordGoldens()
{
    return {
        Golden<PB::ProtoReportSpamFilterRecord>(
            [](auto& m) {
                m.set_from_sender("f");
                m.set_blocked_reason(PB::VIRUS_FOUND);
                m.set_sender_email("s");
                // Repeated strings are never packed; each recipient has its own key 22.
                m.add_rcpt_email("a");
                m.add_rcpt_email("b");
                m.set_email_subject("j");
                m.set_spam_score("5");
            },
            "0A 01 66  10 01  1A 01 73  22 01 61  22 01 62  2A 01 6A  32 01 35"),
        Golden<PB::ProtoReportAVRecord>(
            [](auto& m) {
                m.set_file_name("f");
                m.set_virus_name("v");
                m.set_quar_file("q");
                m.set_archive_name("a");
                m.set_quarantined(true);
            },
            "0A 01 66  12 01 76  1A 01 71  22 01 61  28 01"),
        Golden<PB::ProtoReportWebFilterRecord>(
            [](auto& m) {
                // Encoded as 100, hex 64, which still fits in one varint byte because it is below
                // 128.
                m.set_blocked_reason(PB::NOT_ALLOWED);
                m.set_url("u");
            },
            "08 64  12 01 75"),
        Golden<PB::ProtoReportRecord>(
            [](auto& m) {
                m.set_type(PB::REPORT_TYPE_INVALID);
                m.set_date("d");
                m.set_sender("s");
                m.set_state(PB::quarantined_back);
                m.set_extended_data("x");
                m.set_error("e");
                // A lone AB byte is not valid UTF-8, so this shows that the identifier is carried
                // as raw bytes: 3A 01 AB.
                m.set_report_guid("\xAB");
                m.set_user_name("n");
                m.set_unknown("k");
                m.set_time_bias("b");
                m.set_notified(false);
                m.set_engine(PB::ENGINE_TYPE_B);
                // The three records are set together and must all remain present, so they cannot
                // be alternatives of one oneof, where setting one would clear the others. Their
                // fields are 13 to 15, the last numbers with a one-byte key.
                m.mutable_wfr()->set_url("w");
                m.mutable_avr()->set_quarantined(false);
                m.mutable_sfr()->add_rcpt_email("r");
            },
            "08 64  12 01 64  1A 01 73  20 07  2A 01 78  32 01 65  3A 01 AB  42 01 6E"
            "4A 01 6B  52 01 62  58 00  60 02"
            "6A 03  12 01 77"
            "72 02  28 00"
            "7A 03  22 01 72"),
        Golden<PB::ProtoListReportRecords>(
            [](auto& m) {
                m.add_reports()->set_date("1");
                // Each add_reports() call appends a new record, so the date and the state land in
                // separate elements. The state is 0 and is still written, as 20 00.
                m.add_reports()->set_state(PB::ok);
            },
            "0A 03  12 01 31"
            "0A 02  20 00"),
    };
}

// A family needs both a test here, which compares its bytes, and an entry in the list of the
// schema test, which checks coverage but does not look at the hex.
TEST(GoldenBytes, EnrolmentLoginAndVersionMessages) { ExpectGoldens(VersionGoldens()); }
TEST(GoldenBytes, MachineInformation) { ExpectGoldens(MachineInfoGoldens()); }
TEST(GoldenBytes, ConfigurationRequestAndHashes) { ExpectGoldens(ConfRequestGoldens()); }
TEST(GoldenBytes, CommonConfiguration) { ExpectGoldens(CommonConfGoldens()); }
TEST(GoldenBytes, ConfigurationAnswer) { ExpectGoldens(ConfAnswerGoldens()); }
TEST(GoldenBytes, ScanProfile) { ExpectGoldens(ScanProfileGoldens()); }
TEST(GoldenBytes, LogMessages) { ExpectGoldens(LogGoldens()); }
TEST(GoldenBytes, JobStatusRequest) { ExpectGoldens(JobStatusRequestGoldens()); }
TEST(GoldenBytes, SignatureUpdateAndDistribution) { ExpectGoldens(SigUpdateGoldens()); }
TEST(GoldenBytes, ReportRecordList) { ExpectGoldens(ReportRecordGoldens()); }

} // namespace ManagementProtoTest
