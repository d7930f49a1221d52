// The full copy of the management server's file-list schema: descriptors registered at
// start-up, and the wire form the update tool sends and reads.
#include "linux_update.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Linux;

TEST(LinuxUpdateFullTest, DescriptorsAreRegistered)
{
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    const auto* file = pool->FindFileByName("linux_update.proto");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->message_type_count(), 2);
    EXPECT_EQ(pb::UpdateFileInfosResp_FileInfo::descriptor()->full_name(),
              "Veltra.ZizaDedud.Business.Server.Service.Protobuf.Linux.UpdateFileInfosResp.FileInfo");
    EXPECT_EQ(pb::OsTypeEnum_descriptor()->value_count(), 4);
    EXPECT_EQ(pb::UpdateFileInfosReq().GetMetadata().descriptor, pb::UpdateFileInfosReq::descriptor());
}

TEST(LinuxUpdateFullTest, RequestGoldenBytes)
{
    pb::UpdateFileInfosReq request;
    request.set_update_type(13);
    request.set_os_tag(pb::mac);
    EXPECT_EQ(request.SerializeAsString(), std::string("\x10\x0D\x30\x03", 4));
}

TEST(LinuxUpdateFullTest, AnswerParsing)
{
    pb::UpdateFileInfosResp empty;
    ASSERT_TRUE(empty.ParseFromString(""));
    EXPECT_FALSE(empty.has_version());
    EXPECT_EQ(empty.file_infos_size(), 0);

    // An os_tag outside the enumeration leaves the field unset and is written again.
    const std::string entry("\x0A\x05x/y/a\x12\x01\x30\x18\x03\x20\x07", 14);
    pb::UpdateFileInfosResp answer;
    ASSERT_TRUE(answer.ParseFromString(std::string("\x1A\x0E", 2) + entry));
    ASSERT_EQ(answer.file_infos_size(), 1);
    EXPECT_EQ(answer.file_infos(0).name(), "x/y/a");
    EXPECT_EQ(answer.file_infos(0).length(), 3);
    EXPECT_FALSE(answer.file_infos(0).has_os_tag());
    EXPECT_EQ(answer.file_infos(0).SerializeAsString(), entry);
}

} // namespace
