#pragma once
// Golden encodings of the management-server messages. Each case fills one message
// type with a distinct value in every field (and every field of the types nested in
// it), and carries the encoding worked out by hand from the field tables.
#include "WireBytes.h"

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ManagementProtoTest {

struct GoldenCase {
    std::function<std::unique_ptr<google::protobuf::Message>()> build;
    std::string hex;
};

// A case for message type M: `fill` sets its fields.
template <typename M, typename Fill>
GoldenCase Golden(Fill fill, std::string hex)
{
    return {[fill]() -> std::unique_ptr<google::protobuf::Message> {
                auto message = std::make_unique<M>();
                fill(*message);
                return message;
            },
            std::move(hex)};
}

// For each case: every field of the message and of its nested types is set, the
// encoding equals the golden bytes, and the golden bytes parse back into an equal
// message with no field left unknown.
void ExpectGoldens(const std::vector<GoldenCase>& cases);

// The families, one per group of messages.
std::vector<GoldenCase> VersionGoldens();
std::vector<GoldenCase> MachineInfoGoldens();
std::vector<GoldenCase> ConfRequestGoldens();
std::vector<GoldenCase> CommonConfGoldens();
std::vector<GoldenCase> ConfAnswerGoldens();
std::vector<GoldenCase> ScanProfileGoldens();
std::vector<GoldenCase> LogGoldens();
std::vector<GoldenCase> JobStatusRequestGoldens();
std::vector<GoldenCase> SigUpdateGoldens();
std::vector<GoldenCase> ReportRecordGoldens();
std::vector<GoldenCase> AvModuleGoldens();
std::vector<GoldenCase> JobDefinitionGoldens();
std::vector<GoldenCase> JobProgressGoldens();
std::vector<GoldenCase> ReportUploadGoldens();
std::vector<GoldenCase> AmavisGoldens();
std::vector<GoldenCase> WebFilterGoldens();
std::vector<GoldenCase> LightAgentGoldens();
std::vector<GoldenCase> RemoteScanServerGoldens();

} // namespace ManagementProtoTest
