// The unpacker under mutated archives (members, deflated data, the central directory, the
// end records with and without ZIP64): a damaged archive fails with the unpacker's own
// exception, never with another one, never crashes, never asks for memory a size field
// names (the sanitizer build checks that as well) and never writes outside its target. The
// run is bounded, so it runs with every test run.
#include "qorupdate/ZipUnpacker.h"

#include "testing/FuzzDriver.h"
#include "testing/TempRoot.h"
#include "testing/ZipBuilder.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using VeltraTesting::ZipBuilder;

TEST(ZipUnpackerFuzz, DamagedArchivesFailAsTheUnpackersOwn)
{
    const ZipBuilder members = ZipBuilder().addDirectory("sub/").add("sub/a.txt", "ay").add("b.txt", "bee");
    const std::vector<std::string> seeds = {
        members.bytes(),
        members.zip64Bytes(),
        ZipBuilder::Deflate({{"c.txt", std::string(300, 'c')}, {"d/e.txt", "dee"}}),
    };
    VeltraTesting::FuzzOptions options;
    options.iterations = 2000;
    options.maxSize = 2048;
    options.dictionary = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x06\x06", "PK\x06\x07",
                          std::string(8, '\xff'), std::string(4, '\xff'), std::string(8, '\0'), "../", "/"};
    VeltraTesting::TempDir dir;
    const std::string path = dir / "fuzzed.zip";
    const std::string target = dir / "target";
    VeltraTesting::RunMutationFuzz(
        seeds,
        [&](const std::string& input) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
            try {
                VELTRA::ZipUnpacker::unpack(path, target, 1 << 20);
            } catch (const Poco::Exception&) {
            }
            std::filesystem::remove_all(target);
        },
        options);
    // Nothing was written beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
