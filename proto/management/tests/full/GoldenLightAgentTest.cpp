// Golden encodings of the light-agent and remote-scan-server messages.
#include "GoldenCheck.h"

#include "lightagent.pb.h"
#include "lightagent_internal_stuff.pb.h"
#include "remotescanserver.pb.h"

#include <gtest/gtest.h>

namespace ManagementProtoTest {

namespace LightAgent = Veltra::ZizaDedud::Business::Server::Service::Protobuf::LightAgent;

// In the hex, each field starts with a key, (field number << 3) | wire type: 0A is field 1 with a
// length, 10 is field 2 as a varint. Adjacent string literals join into one, so line breaks and
// spacing only show the structure.
std::vector<GoldenCase> LightAgentGoldens()
{
    return {
        // The key is raw bytes: a zero byte and bytes that are not UTF-8 travel unchanged.
        Golden<LightAgent::AesKey>(
            [](auto& m) {
                m.set_client_guid("G");
                // The explicit length 3 is needed because the first byte is zero: built from a
                // plain C string, the key would be empty.
                m.set_client_key(std::string("\x00\xFF\x80", 3));
            },
            "0A 01 47  12 03 00 FF 80"),
        // int64 is a plain varint: -1 takes ten bytes.
        Golden<LightAgent::SecurityStatistic>(
            [](auto& m) {
                // Needs more than 32 bits. Varints hold seven bits per byte, lowest group first,
                // so 2^33 is four empty groups (80 80 80 80) and then 20, which is 32 << 28.
                m.set_number_scanned_files(8589934592u); // 2^33
                m.set_number_virus_found(2);
                m.set_unix_timestamp_from(5000000000);
                m.set_unix_timestamp_to(-1);
            },
            "08 80 80 80 80 20  10 02  18 80 E4 97 D0 12  20 FF FF FF FF FF FF FF FF FF 01"),
        Golden<LightAgent::HostAddressPort>(
            [](auto& m) {
                m.set_address("10.0.0.5");
                // 4000 is 32 + 31 * 128, hence A0 1F: the first byte is 20 with the continuation
                // bit set.
                m.set_port(4000);
            },
            "0A 08 31 30 2E 30 2E 30 2E 35  10 A0 1F"),
        Golden<LightAgent::LightAgentMsg>(
            [](auto& m) {
                // Each element gets its own key and length, in the order added: 0A 05 covers three
                // bytes of address and two of port.
                auto* first = m.add_remote_servers();
                first->set_address("a");
                first->set_port(1);
                auto* second = m.add_remote_servers();
                second->set_address("b");
                second->set_port(2);
                // One field is enough here. AesKey is not nested in LightAgentMsg, so the field
                // check asks only for its presence, and its own case above fills it completely.
                m.mutable_client_key()->set_client_guid("g");
                m.set_need_configuration(true);
            },
            "0A 05  0A 01 61  10 01"
            "0A 05  0A 01 62  10 02"
            "12 03  0A 01 67"
            "18 01"),
        Golden<LightAgent::LightAgentStatusMsg>(
            [](auto& m) { m.mutable_connection_status()->set_is_connected(false); }, "0A 02  08 00"),
        Golden<LightAgent::LightAgentStatisticMsg>(
            [](auto& m) { m.mutable_security_statistic()->set_number_scanned_files(5); }, "0A 02  08 05"),
        Golden<LightAgent::LightAgentConfigMsg>(
            [](auto& m) { m.mutable_installation_config()->set_is_activated(true); }, "0A 02  08 01"),
        Golden<LightAgent::InstallationConfig>(
            [](auto& m) {
                m.set_is_activated(true);
                // Setting one inner field also creates the sub-message: 12 02 wraps the two bytes
                // 10 07.
                m.mutable_remote_scan_server()->set_port(7);
            },
            "08 01  12 02  10 07"),
        Golden<LightAgent::ConnectionStatus>(
            [](auto& m) {
                m.set_is_connected(true);
                m.mutable_remote_scan_server()->set_address("c");
            },
            "08 01  12 03  0A 01 63"),
    };
}

// Several flags here are set to false on purpose. These fields track presence, so an explicit
// false is written as a key followed by 00 instead of being dropped, and the field check sees it
// as set.
std::vector<GoldenCase> RemoteScanServerGoldens()
{
    return {
        Golden<LightAgent::RemoteScanServerMsg>(
            [](auto& m) {
                auto* first = m.add_client_keys();
                first->set_client_guid("x");
                first->set_client_key("k");
                // An empty key that is set still takes two bytes, 12 00, while the guid left unset
                // takes none, so the element is 0A 02 12 00.
                m.add_client_keys()->set_client_key("");
                m.set_need_configuration(false);
                // 600 is 88 + 4 * 128, encoded as D8 04.
                m.set_unknown_client_sync_interval_seconds(600);
            },
            "0A 06  0A 01 78  12 01 6B"
            "0A 02  12 00"
            "10 00"
            "18 D8 04"),
        Golden<LightAgent::RemoteScanServerStatusMsg>(
            [](auto& m) { m.mutable_port_status()->set_is_port_open(true); }, "0A 02  08 01"),
        Golden<LightAgent::RemoteScanServerStatisticMsg>(
            [](auto& m) { m.mutable_security_statistic()->set_number_virus_found(3); }, "0A 02  10 03"),
        Golden<LightAgent::RemoteScanServerConfigMsg>(
            [](auto& m) {
                m.mutable_installation_config()->set_is_activated(true);
                // The chained calls create two levels, and the lengths grow outwards: the address
                // takes 3 bytes, its wrapper 0A 03 makes 5, and the outer key is followed by 05.
                m.mutable_connection_config()->mutable_address_port()->set_address("z");
            },
            "0A 02  08 01"
            "12 05  0A 03  0A 01 7A"),
        Golden<LightAgent::RemoteScanServerInstallationConfig>([](auto& m) { m.set_is_activated(false); },
                                                                "08 00"),
        Golden<LightAgent::RemoteScanServerConnectionConfig>(
            [](auto& m) {
                m.mutable_address_port()->set_address("10.1");
                // The second mutable_address_port() returns the same sub-message, so address and
                // port share one length: 6 bytes plus 3 gives 09. 8443 is 123 + 65 * 128, hence FB
                // 41.
                m.mutable_address_port()->set_port(8443);
            },
            "0A 09  0A 04 31 30 2E 31  10 FB 41"),
        Golden<LightAgent::PortStatus>(
            [](auto& m) {
                m.set_is_port_open(true);
                m.set_port(8443);
            },
            "08 01  10 FB 41"),
    };
}

// These tests compare the bytes. The schema test in GoldenCheck.cpp builds the same lists again,
// but only to see which types and fields they fill.
TEST(GoldenBytes, LightAgentMessages) { ExpectGoldens(LightAgentGoldens()); }
TEST(GoldenBytes, RemoteScanServerMessages) { ExpectGoldens(RemoteScanServerGoldens()); }

} // namespace ManagementProtoTest
