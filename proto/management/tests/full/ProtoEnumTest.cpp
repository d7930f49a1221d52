/*
 * Checks the helpers that carry plain 64-bit numbers into closed version 2 enumeration fields. A
 * number is first tested with the enumeration's own IsValid function; a declared one becomes a
 * normal field value. An undeclared one is either dropped, leaving the field unset, or kept as an
 * unknown varint under the same field number. The tests compare field presence and the serialized
 * hex, since only the bytes show a number that was kept.
 */
#include "managementproto/ProtoEnum.h"

#include "WireBytes.h"

#include "linux.pb.h"
#include "linux_job.pb.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace PB = Veltra::ZizaDedud::Business::Server::Service::Protobuf;
using ManagementProtoTest::ToHex;
using VELTRA::ProtoEnum::AddUnknownVarint;
using VELTRA::ProtoEnum::ParseEnum;
using VELTRA::ProtoEnum::SetEnumChecked;
using VELTRA::ProtoEnum::SetEnumKeepingNumber;

TEST(ProtoEnum, ParsesOnlyDeclaredNumbers)
{
    EXPECT_EQ(ParseEnum<PB::ModuleType>(6, PB::ModuleType_IsValid), PB::soa);
    EXPECT_EQ(ParseEnum<PB::CmdCodes>(1000, PB::CmdCodes_IsValid), PB::STATUS_INVALID_TYPE);
    // The two out-of-range numbers have 1 as their low 32 bits, so the check has to come before
    // the narrowing to int.
    const struct {
        std::int64_t number;
        const char* why;
    } rejected[] = {
        {0, "ModuleType has no 0"},
        {9, "above the last value"},
        {-1, "negative"},
        // Narrowed to int these would read as av (1): they must not.
        {4294967297LL, "2^32 + 1"},
        {std::numeric_limits<std::int64_t>::min() + 1, "far below the int range"},
    };
    for (const auto& r : rejected) {
        EXPECT_FALSE(ParseEnum<PB::ModuleType>(r.number, PB::ModuleType_IsValid)) << r.why;
    }
    // 211 lies below the accepted 1000, so a test against the highest value alone would let it
    // through.
    EXPECT_FALSE(ParseEnum<PB::CmdCodes>(211, PB::CmdCodes_IsValid));
    // Zero is a declared value here, so a rejection has to be distinct from a result of 0.
    EXPECT_EQ(ParseEnum<PB::JobStatusEnum>(0, PB::JobStatusEnum_IsValid), PB::JOB_STATUS_OPEN);
}

TEST(ProtoEnum, SetsSingularAndRepeatedFieldsOnlyWithValues)
{
    PB::ConfHashesMsg::ConfigMsg entry;
    EXPECT_FALSE(SetEnumChecked(entry, &PB::ConfHashesMsg::ConfigMsg::set_type, 0, PB::ModuleType_IsValid));
    EXPECT_FALSE(entry.has_type());
    EXPECT_TRUE(SetEnumChecked(entry, &PB::ConfHashesMsg::ConfigMsg::set_type, 2, PB::ModuleType_IsValid));
    EXPECT_EQ(entry.type(), PB::samba);

    // A module-version list naming 6, 42 and 8: the 42 is left out.
    PB::MachineInfoMsg::ClientVersionMsg client;
    // The same helper serves repeated fields when given an add method: a rejected number makes no
    // call and so leaves no gap in the list.
    for (const std::int64_t name : {6, 42, 8}) {
        SetEnumChecked(client, &PB::MachineInfoMsg::ClientVersionMsg::add_installed_modules, name,
                       PB::ModuleType_IsValid);
    }
    ASSERT_EQ(client.installed_modules_size(), 2);
    EXPECT_EQ(client.installed_modules(0), PB::soa);
    EXPECT_EQ(client.installed_modules(1), PB::lightagent);

    namespace Linux = PB::Linux;
    Linux::JobStatusMsg status;
    EXPECT_FALSE(SetEnumChecked(status, &Linux::JobStatusMsg::set_job_status, 9, PB::JobStatusEnum_IsValid));
    EXPECT_TRUE(SetEnumChecked(status, &Linux::JobStatusMsg::set_job_status, 8, PB::JobStatusEnum_IsValid));
    EXPECT_EQ(status.job_status(), PB::JOB_STATUS_DELETE);
}

// A stored program-update state passed on unchecked: a value as usual, anything else
// as the number itself, in the form a parser would keep it.
TEST(ProtoEnum, KeepsAnUndeclaredNumberOnTheWire)
{
    using Client = PB::MachineInfoMsg::ClientVersionMsg;
    Client client;
    SetEnumKeepingNumber(client, &Client::set_pgm_update_status, &Client::clear_pgm_update_status, 5, 2,
                         PB::UpdateResultEnum_IsValid);
    EXPECT_EQ(client.pgm_update_status(), PB::ERROR);
    EXPECT_EQ(ToHex(client.SerializeAsString()), "28 02");

    // The message still holds 2 from the first call. Unless the field is cleared, the output would
    // carry both numbers, 28 02 and 28 07.
    SetEnumKeepingNumber(client, &Client::set_pgm_update_status, &Client::clear_pgm_update_status, 5, 7,
                         PB::UpdateResultEnum_IsValid);
    EXPECT_FALSE(client.has_pgm_update_status());
    EXPECT_EQ(ToHex(client.SerializeAsString()), "28 07");

    Client received;
    // A parser puts an undeclared number of a closed enumeration among the unknown fields, so the
    // second serialization repeats the same bytes.
    ASSERT_TRUE(received.ParseFromString(client.SerializeAsString()));
    EXPECT_FALSE(received.has_pgm_update_status());
    EXPECT_EQ(received.SerializeAsString(), client.SerializeAsString());

    // A negative number as an enumeration field carries it: ten bytes.
    Client negative;
    SetEnumKeepingNumber(negative, &Client::set_pgm_update_status, &Client::clear_pgm_update_status, 5, -1,
                         PB::UpdateResultEnum_IsValid);
    EXPECT_EQ(ToHex(negative.SerializeAsString()), "28 FF FF FF FF FF FF FF FF FF 01");
}

TEST(ProtoEnum, UnknownVarintsFollowTheKnownFields)
{
    PB::ScanProfileMsg profile;
    profile.set_profile("p");
    // The tag is 300 * 8 = 2400, or 18 * 128 + 96, written E0 12.
    AddUnknownVarint(profile, 300, 1);
    EXPECT_EQ(ToHex(profile.SerializeAsString()), "0A 01 70 E0 12 01");
}

} // namespace
