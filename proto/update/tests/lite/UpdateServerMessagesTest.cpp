// Wire form of the update-server messages: presence, unknown fields, negative numbers,
// repeated and packed fields, nested messages, and the enumerations' lookups (also of the
// management server's update kinds).
#include "update_server.pb.h"
#include "update_type.pb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;

// Takes ints so that values such as 0xFF and characters can share one list; a list of char would
// reject 0xFF as narrowing where char is signed. Zero bytes are kept, whereas a string built from
// a plain literal would end at the first one.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The varint of -1, sign-extended to 64 bits: nine bytes with seven bits each, then 01 for the
// 64th bit.
const std::string MinusOne = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});

TEST(UpdateServerMessagesTest, SetFieldsAreWrittenEvenWhenEmptyOrZero)
{
    pb::AuthLogin login;
    login.set_username("u");
    login.set_password("");
    // The trailing 12 00 is the password: field 2 with length 0. Presence depends on the setter
    // having been called, not on the value.
    EXPECT_EQ(login.SerializeAsString(), bytes({0x0A, 0x01, 'u', 0x12, 0x00}));

    pb::AuthLogin parsed;
    ASSERT_TRUE(parsed.ParseFromString(login.SerializeAsString()));
    EXPECT_TRUE(parsed.has_password());
    EXPECT_EQ(parsed.GetTypeName(), "Veltra.ZizaDedud.UpdateServer.Service.Protobuf.AuthLogin");

    pb::SendMail mail;
    EXPECT_EQ(mail.SerializeAsString(), "");
    mail.set_field2("");
    EXPECT_EQ(mail.SerializeAsString(), bytes({0x12, 0x00}));

    pb::ServerMessage message;
    message.set_field1(0);
    EXPECT_EQ(message.SerializeAsString(), bytes({0x08, 0x00}));
}

TEST(UpdateServerMessagesTest, NegativeNumbersTakeTenBytes)
{
    pb::ErrorResult error;
    error.set_code(-1);
    EXPECT_EQ(error.SerializeAsString(), bytes({0x08}) + MinusOne);
    pb::Action action;
    action.set_field1(-1);
    EXPECT_EQ(action.SerializeAsString(), bytes({0x08}) + MinusOne);
}

TEST(UpdateServerMessagesTest, UnknownFieldsSurviveAfterTheKnownOnes)
{
    pb::AuthLoginResult result;
    // Field 9 (tag 4A) is unknown here and deliberately comes first in the input, so that the
    // output shows it moved behind fields 1 and 2.
    ASSERT_TRUE(result.ParseFromString(bytes({0x4A, 0x01, 'x', 0x08, 0x01, 0x12, 0x01, 't'})));
    EXPECT_EQ(result.token(), "t");
    EXPECT_EQ(result.SerializeAsString(), bytes({0x08, 0x01, 0x12, 0x01, 't', 0x4A, 0x01, 'x'}));

    pb::UpdateInfoResult info;
    // A2 01 is a tag of two bytes: 0x22 + 1 * 128 = 162 = 20 * 8 + 2, so field 20 with a length.
    // The known version is field 10 (0x52 = 10 * 8 + 2).
    ASSERT_TRUE(info.ParseFromString(bytes({0xA2, 0x01, 0x01, 'z', 0x52, 0x01, '7'})));
    EXPECT_EQ(info.version(), "7");
    EXPECT_EQ(info.SerializeAsString(), bytes({0x52, 0x01, '7', 0xA2, 0x01, 0x01, 'z'}));

    // A known number arriving with another wire type is kept aside, the field stays unset.
    pb::SendMailResult mailResult;
    // 0D is field 1 with wire type 5, a fixed four-byte value, so the four bytes after it belong
    // to the field.
    ASSERT_TRUE(mailResult.ParseFromString(bytes({0x0D, 1, 2, 3, 4})));
    EXPECT_FALSE(mailResult.has_field1());
    EXPECT_EQ(mailResult.SerializeAsString(), bytes({0x0D, 1, 2, 3, 4}));
}

TEST(UpdateServerMessagesTest, MalformedInputFailsToParse)
{
    pb::ErrorResult error;
    // One message can serve all three inputs, because ParseFromString clears it before reading.
    EXPECT_FALSE(error.ParseFromString(bytes({0x08})));            // truncated varint
    EXPECT_FALSE(error.ParseFromString(bytes({0x12, 0x05, 'a'}))); // length past the end
    EXPECT_FALSE(error.ParseFromString(bytes({0x00, 0x01})));      // field number 0
}

TEST(UpdateServerMessagesTest, RepeatedAndNestedFields)
{
    pb::KivReport report;
    report.set_field1(1);
    report.add_field2()->set_field1("a");
    report.add_field2()->set_field2("b");
    const std::string wire = report.SerializeAsString();
    // Each entry of field2 gets its own tag and length, in the order added: 12 03 wraps the three
    // bytes 0A 01 'a', the next 12 03 wraps 12 01 'b'.
    EXPECT_EQ(wire, bytes({0x08, 0x01, 0x12, 0x03, 0x0A, 0x01, 'a', 0x12, 0x03, 0x12, 0x01, 'b'}));
    pb::KivReport back;
    ASSERT_TRUE(back.ParseFromString(wire));
    ASSERT_EQ(back.field2_size(), 2);
    EXPECT_EQ(back.field2(1).field2(), "b");

    pb::ActionRegistry registry;
    registry.set_field2(5);
    registry.set_field3(2);
    registry.set_field6(64);
    EXPECT_EQ(registry.SerializeAsString(), bytes({0x10, 0x05, 0x18, 0x02, 0x30, 0x40}));

    pb::ActionResult action;
    // Calling the mutable accessor is enough to make the nested message present, even if nothing
    // in it is set; it is written as a tag with length 0.
    action.mutable_actionregistry();
    EXPECT_EQ(action.SerializeAsString(), bytes({0x1A, 0x00}));
    pb::ActionResult actionBack;
    ASSERT_TRUE(actionBack.ParseFromString(bytes({0x1A, 0x00})));
    EXPECT_TRUE(actionBack.has_actionregistry());
    EXPECT_FALSE(actionBack.has_actionfile());

    pb::ProductInfoResult product;
    product.add_field2(1);
    product.add_field2(2);
    // Written unpacked, with the tag 10 before each number. The parser must also take the packed
    // form below, where a single tag 12 (same field, wire type 2) and a length precede both
    // numbers.
    EXPECT_EQ(product.SerializeAsString(), bytes({0x10, 0x01, 0x10, 0x02}));
    pb::ProductInfoResult packed;
    ASSERT_TRUE(packed.ParseFromString(bytes({0x12, 0x02, 0x01, 0x02})));
    ASSERT_EQ(packed.field2_size(), 2);
    EXPECT_EQ(packed.field2(1), 2);
}

TEST(UpdateServerMessagesTest, ClientIdentifierInsideTheRequests)
{
    pb::ConfirmUpdate confirm;
    confirm.set_component("BD64");
    confirm.set_version("");
    auto* id = confirm.mutable_clientidentifier();
    id->set_clientid("");
    id->set_isolanguagecode("de");
    // The nested length 06 is made up of 0A 00 for the empty client id and 3A 02 'd' 'e' for the
    // language code. The empty version and client id are written because they were set.
    EXPECT_EQ(confirm.SerializeAsString(),
              bytes({0x0A, 0x04, 'B', 'D', '6', '4', 0x12, 0x00, 0x22, 0x06, 0x0A, 0x00, 0x3A, 0x02, 'd', 'e'}));
    confirm.clear_clientidentifier();
    EXPECT_FALSE(confirm.has_clientidentifier());
}

TEST(UpdateServerMessagesTest, EnumerationLookups)
{
    for (int v : {0, 1, 2, 32, 64, 8192})
        EXPECT_TRUE(pb::ActionCondition_IsValid(v)) << v;
    // 96 is 32 + 64: only declared numbers are valid, not sums of them.
    for (int v : {3, 4, 96, -1})
        EXPECT_FALSE(pb::ActionCondition_IsValid(v)) << v;
    EXPECT_EQ(pb::ActionCondition_Name(pb::DisableWow), "DisableWow");
    // An undeclared number yields an empty name instead of an error, so callers that show names
    // must expect one.
    EXPECT_EQ(pb::ActionCondition_Name(static_cast<pb::ActionCondition>(4)), "");
    EXPECT_TRUE(pb::ActionRegistryDataType_IsValid(5));
    EXPECT_FALSE(pb::ActionRegistryDataType_IsValid(6));
    EXPECT_FALSE(pb::ActionRegistryHiveType_IsValid(3));
    EXPECT_EQ(pb::KivReportType_Name(static_cast<pb::KivReportType>(2)), "");
    pb::KivReportType kiv = pb::Undefined;
    EXPECT_FALSE(pb::KivReportType_Parse("behaviourblocker", &kiv));
    // A failed parse leaves the output variable as it was; the value it held before the call
    // remains.
    EXPECT_EQ(kiv, pb::Undefined);
    EXPECT_TRUE(pb::KivReportType_Parse("BehaviourBlocker", &kiv));
    EXPECT_EQ(kiv, pb::BehaviourBlocker);
}

} // namespace

namespace {

namespace kinds = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Agent::UpdateType;

TEST(UpdateTypeTest, NamesAndValues)
{
    // The kinds run without a gap from -1 to 19; the checks after the loop pin both ends.
    for (int v = -1; v <= 19; ++v)
        EXPECT_TRUE(kinds::UpdateType_IsValid(v)) << v;
    EXPECT_FALSE(kinds::UpdateType_IsValid(20));
    EXPECT_FALSE(kinds::UpdateType_IsValid(-2));
    EXPECT_EQ(kinds::UpdateType_Name(kinds::Invalid), "Invalid");
    EXPECT_EQ(kinds::UpdateType_Name(kinds::BitDefender64Bit), "BitDefender64Bit");
    EXPECT_EQ(kinds::UpdateType_Name(static_cast<kinds::UpdateType>(20)), "");
    // Starts from a real kind, so that the failed parse can be seen to leave it alone.
    kinds::UpdateType kind = kinds::Veltra;
    EXPECT_FALSE(kinds::UpdateType_Parse("bitdefender", &kind));
    EXPECT_EQ(kind, kinds::Veltra);
    EXPECT_TRUE(kinds::UpdateType_Parse("VELTRARemoteEngine", &kind));
    EXPECT_EQ(kind, 17);
}

} // namespace
