// The lite copy of the management server's file-list schema: same bytes as the full one.
#include "linux_update.pb.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux;

TEST(LinuxUpdateLiteTest, IsTheLiteRuntimeCopy)
{
    static_assert(std::is_base_of_v<google::protobuf::MessageLite, pb::UpdateFileInfosReq>);
    // Message itself derives from MessageLite, so the check above would hold for the full copy
    // too. This one tells the two apart, already at compile time.
    static_assert(!std::is_base_of_v<google::protobuf::Message, pb::UpdateFileInfosReq>);
    EXPECT_EQ(pb::UpdateFileInfosResp_FileInfo().GetTypeName(),
              "Veltra.ZizaDedud.Business.Server.Service.Protobuf.Linux.UpdateFileInfosResp.FileInfo");
}

TEST(LinuxUpdateLiteTest, RequestGoldenBytes)
{
    pb::UpdateFileInfosReq request;
    request.set_update_type(13);
    request.set_os_tag(pb::mac);
    EXPECT_EQ(request.SerializeAsString(), std::string("\x10\x0D\x30\x03", 4));
}

TEST(LinuxUpdateLiteTest, UnknownOsTagIsKeptAsUnknownField)
{
    pb::UpdateFileInfosResp_FileInfo info;
    // 20 07 is field 4, os_tag, with the undeclared value 7. It is already last in the input, so
    // writing it after the known name gives back identical bytes.
    ASSERT_TRUE(info.ParseFromString(std::string("\x0A\x01x\x20\x07", 5)));
    EXPECT_FALSE(info.has_os_tag());
    EXPECT_EQ(info.SerializeAsString(), std::string("\x0A\x01x\x20\x07", 5));
    // mac is 3, as the golden bytes show, so 4 is the next number up.
    EXPECT_FALSE(pb::OsTypeEnum_IsValid(4));
    EXPECT_EQ(pb::OsTypeEnum_Name(pb::linux), "linux");
}

} // namespace
