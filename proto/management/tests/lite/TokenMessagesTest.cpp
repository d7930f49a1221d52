// The token messages as a lite-only program (the program updater) has them: no
// descriptors, the lite runtime alone.
#include "managementproto/ProtoEnum.h"

#include "WireBytes.h"

#include "hqs_token.pb.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace PB = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using ManagementProtoTest::Hex;
using ManagementProtoTest::ToHex;
using Request = PB::HqsTokenReq;
using Values = std::vector<std::pair<std::string, int>>;

// Lite enumerations have no descriptor: the names and numbers are checked through the
// generated validity, name and parse functions.
template <typename Enum>
void ExpectEnumeration(const Values& values, bool (*isValid)(int), const std::string& (*name)(Enum),
                       bool (*parse)(google::protobuf::ConstStringParam, Enum*), int arraySize)
{
    // Filled from the table first; the sweep and the array size check below both rely on it. The
    // table must have at least one entry, because the last check dereferences the largest element.
    std::set<int> declared;
    for (const auto& [text, number] : values) {
        SCOPED_TRACE(text);
        declared.insert(number);
        EXPECT_TRUE(isValid(number));
        EXPECT_EQ(name(static_cast<Enum>(number)), text);
        Enum parsed{};
        // A failed ASSERT returns from this helper alone, so the calling test still runs its own
        // later checks.
        ASSERT_TRUE(parse(text, &parsed));
        EXPECT_EQ(static_cast<int>(parsed), number);
    }
    // The table check above can't notice an enumerator the table lacks; this sweep does, by
    // demanding that the gaps are refused too. For the authentication subjects that means 6 to 99
    // as well as everything from 101 to 1000.
    for (int number = -1000; number <= 1000; ++number) {
        EXPECT_EQ(isValid(number), declared.count(number) == 1) << number;
    }
    EXPECT_FALSE(isValid(std::numeric_limits<int>::min()));
    EXPECT_FALSE(isValid(std::numeric_limits<int>::max()));
    Enum parsed{};
    EXPECT_FALSE(parse("default", &parsed)); // names are case-sensitive
    EXPECT_FALSE(parse("", &parsed));
    // The generated array size is the highest number plus one, not the count of values. The set is
    // ordered, so rbegin() is that highest number: 100 gives 101 for the subjects, 7 gives 8 for
    // the client types.
    EXPECT_EQ(arraySize, *declared.rbegin() + 1);
}

TEST(TokenMessages, AuthenticationSubjectHasExactlyItsValues)
{
    ExpectEnumeration<Request::AuthenticationSubjectEnum>(
        {{"Default", -1},
         {"Unknown", 0},
         {"Client", 1},
         {"Exchange", 2},
         {"MainHqs", 3},
         {"SubHqs", 4},
         {"SecondaryHqs", 5},
         {"LocalToHqs", 100}},
        Request::AuthenticationSubjectEnum_IsValid, PB::HqsTokenReq_AuthenticationSubjectEnum_Name,
        Request::AuthenticationSubjectEnum_Parse, Request::AuthenticationSubjectEnum_ARRAYSIZE);
    // The array size counts from zero and says nothing of Default at -1, so the lower bound is
    // checked separately.
    EXPECT_EQ(Request::AuthenticationSubjectEnum_MIN, Request::Default);
}

TEST(TokenMessages, ClientTypeHasExactlyItsValues)
{
    // No client type has the number 0, so the sweep also proves that 0 is refused.
    // AStoredClientTypeIsSentAsStored depends on that when it stores 0.
    ExpectEnumeration<Request::ClientTypeEnum>({{"Windows", 1},
                                                {"Linux", 2},
                                                {"Mac", 3},
                                                {"WindowsLightAgent", 4},
                                                {"LinuxLightAgent", 5},
                                                {"MacLightAgent", 6},
                                                {"RemoteScanServer", 7}},
                                               Request::ClientTypeEnum_IsValid, PB::HqsTokenReq_ClientTypeEnum_Name,
                                               Request::ClientTypeEnum_Parse, Request::ClientTypeEnum_ARRAYSIZE);
}

TEST(TokenMessages, TypeNamesAreTheFullNames)
{
    EXPECT_EQ(Request().GetTypeName(), "Veltra.ZizaDedud.Business.Server.Service.Protobuf.HqsTokenReq");
    EXPECT_EQ(PB::HqsTokenResp().GetTypeName(), "Veltra.ZizaDedud.Business.Server.Service.Protobuf.HqsTokenResp");
}

TEST(TokenMessages, GoldenBytes)
{
    Request request;
    request.set_access_key("ak");
    request.set_machine_guid("mg");
    request.add_computer_names(""); // the configured host name comes first, even empty
    request.add_computer_names("host");
    request.set_authentication_subject(Request::Client);
    request.set_reserved_text("r");
    request.set_client_type(Request::MacLightAgent);
    request.set_package_id("p");
    // A tag is the field number times 8 plus the wire type: 0A is field 1 with a length (1 * 8 +
    // 2), 20 is field 4 as a varint (4 * 8 + 0). The two 1A entries are the computer names, the
    // first with length 0. The last three tags are 2A, 30 and 3A, for fields 5, 6 and 7.
    const std::string requestBytes = Hex("0A 02 61 6B  12 02 6D 67  1A 00  1A 04 68 6F 73 74"
                                         "20 01  2A 01 72  30 06  3A 01 70");
    EXPECT_EQ(ToHex(request.SerializeAsString()), ToHex(requestBytes));

    Request parsedRequest;
    // Parsing starts from the literal bytes, not from the serialized message, so that an error
    // made alike in writing and reading can't cancel itself out.
    ASSERT_TRUE(parsedRequest.ParseFromString(requestBytes));
    // In the lite runtime the unknown fields are a plain string of raw bytes. Empty means that
    // every field in the input matched a declared number and wire type.
    EXPECT_TRUE(parsedRequest.unknown_fields().empty());
    EXPECT_EQ(parsedRequest.access_key(), "ak");
    EXPECT_EQ(parsedRequest.machine_guid(), "mg");
    // ASSERT, because the indexed reads that follow need both entries to exist.
    ASSERT_EQ(parsedRequest.computer_names_size(), 2);
    EXPECT_EQ(parsedRequest.computer_names(0), "");
    EXPECT_EQ(parsedRequest.computer_names(1), "host");
    EXPECT_EQ(parsedRequest.authentication_subject(), Request::Client);
    EXPECT_EQ(parsedRequest.reserved_text(), "r");
    EXPECT_EQ(parsedRequest.client_type(), Request::MacLightAgent);
    EXPECT_EQ(parsedRequest.package_id(), "p");

    PB::HqsTokenResp answer;
    answer.set_token("tok");
    answer.set_access_key("a");
    answer.set_machine_guid("m");
    answer.set_reserved_flag(true);
    const std::string answerBytes = Hex("0A 03 74 6F 6B  12 01 61  1A 01 6D  20 01");
    EXPECT_EQ(ToHex(answer.SerializeAsString()), ToHex(answerBytes));

    PB::HqsTokenResp parsedAnswer;
    ASSERT_TRUE(parsedAnswer.ParseFromString(answerBytes));
    EXPECT_TRUE(parsedAnswer.unknown_fields().empty());
    EXPECT_EQ(parsedAnswer.token(), "tok");
    EXPECT_EQ(parsedAnswer.access_key(), "a");
    EXPECT_EQ(parsedAnswer.machine_guid(), "m");
    EXPECT_TRUE(parsedAnswer.reserved_flag());
}

TEST(TokenMessages, AbsentEnumerationsReadAsTheirFirstValues)
{
    Request request;
    // The input holds nothing but field 7 with length 0: package_id is present though empty, and
    // the other fields are absent.
    ASSERT_TRUE(request.ParseFromString(Hex("3A 00")));
    EXPECT_FALSE(request.has_authentication_subject());
    // An absent proto2 enumeration without an explicit default reads as the enumerator declared
    // first, whatever its number: here -1, and 1 for the client type. Only the has_ functions tell
    // an absent field from one really set to that value.
    EXPECT_EQ(request.authentication_subject(), Request::Default);
    EXPECT_EQ(request.client_type(), Request::Windows); // not Mac
    EXPECT_TRUE(request.has_package_id());
    EXPECT_FALSE(request.has_access_key());

    // Default set explicitly is a negative varint of ten bytes.
    request.set_authentication_subject(Request::Default);
    // After the tag 20, -1 is sign-extended to 64 bits: nine bytes of FF carry 63 bits and the
    // final 01 carries the last. The 3A 00 read earlier is still in the message and follows, since
    // fields are written by ascending number.
    EXPECT_EQ(ToHex(request.SerializeAsString()), "20 FF FF FF FF FF FF FF FF FF 01 3A 00");
}

TEST(TokenMessages, AnUndeclaredClientTypeTravelsOnAsAnUnknownField)
{
    Request request;
    // 30 08 is field 6 with the value 8, one past RemoteScanServer.
    ASSERT_TRUE(request.ParseFromString(Hex("30 08  3A 01 70")));
    EXPECT_FALSE(request.has_client_type());
    EXPECT_EQ(request.client_type(), Request::Windows);
    // The unknown field isn't lost but moves behind the known ones, so the bytes come out in
    // another order than they came in. Comparing input and output directly would fail here.
    EXPECT_EQ(ToHex(request.SerializeAsString()), "3A 01 70 30 08");
}

// The program updater copies the stored client type unchecked; through the helper an
// undeclared number reaches the wire without the setter's debug assertion.
TEST(TokenMessages, AStoredClientTypeIsSentAsStored)
{
    using VELTRA::ProtoEnum::SetEnumKeepingNumber;
    Request valid;
    // The 6 is the field number of client_type and the 7 the value. The number has to agree with
    // the schema, where client_type has the tag 30 (6 * 8 + 0).
    SetEnumKeepingNumber(valid, &Request::set_client_type, &Request::clear_client_type, 6, 7,
                         Request::ClientTypeEnum_IsValid);
    EXPECT_EQ(valid.client_type(), Request::RemoteScanServer);
    EXPECT_EQ(ToHex(valid.SerializeAsString()), "30 07");

    Request stored;
    stored.set_client_type(Request::Mac);
    // Mac is set beforehand to show that the old value goes away when an undeclared one is stored.
    // If it stayed, the message would carry field 6 twice, once as 3 and once as 0.
    SetEnumKeepingNumber(stored, &Request::set_client_type, &Request::clear_client_type, 6, 0,
                         Request::ClientTypeEnum_IsValid);
    EXPECT_FALSE(stored.has_client_type());
    EXPECT_EQ(ToHex(stored.SerializeAsString()), "30 00");

    // Here 6 is the value, not a field number: it lies in the gap between SecondaryHqs (5) and
    // LocalToHqs (100), so the call reports failure.
    EXPECT_FALSE(VELTRA::ProtoEnum::SetEnumChecked(stored, &Request::set_authentication_subject, 6,
                                                   Request::AuthenticationSubjectEnum_IsValid));
    EXPECT_TRUE(VELTRA::ProtoEnum::SetEnumChecked(stored, &Request::set_authentication_subject, 100,
                                                  Request::AuthenticationSubjectEnum_IsValid));
    EXPECT_EQ(stored.authentication_subject(), Request::LocalToHqs);
}

TEST(TokenMessages, ALiteOnlyProgramLoadsOnlyTheLiteRuntime)
{
    EXPECT_EQ(Request().ByteSizeLong(), 0u); // the runtime is in use
    EXPECT_TRUE(ManagementProtoTest::LoadsLibrary("/libprotobuf-lite.so"));
    // "/libprotobuf.so" is not contained in "/libprotobuf-lite.so", so the lite library can't be
    // mistaken for the full one.
    EXPECT_FALSE(ManagementProtoTest::LoadsLibrary("/libprotobuf.so"));
}

} // namespace
