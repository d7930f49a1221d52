// The update tool loads the lite-compiled update-server messages with the full runtime
// (its other schemas need it): they work there unchanged.
#include "update_server.pb.h"

#include <gtest/gtest.h>

namespace {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;

TEST(UpdateServerOnFullRuntimeTest, EncodesAndDecodes)
{
    pb::UpdateInfo info;
    info.set_computerid(1337);
    info.mutable_clientidentifier();
    EXPECT_EQ(info.SerializeAsString(), std::string("\x28\xB9\x0A\x3A\x00", 5));
    pb::UpdateInfo back;
    ASSERT_TRUE(back.ParseFromString(info.SerializeAsString()));
    EXPECT_TRUE(back.has_clientidentifier());
    EXPECT_EQ(back.computerid(), 1337);
}

} // namespace
