/*
 * Checks the JSON result line, the package list read from a manifest, and the texts and types of
 * the exceptions, all without a server. The tests are independent and build their own objects and
 * input. Many compare complete strings, so a changed space, key order or message fails them.
 */
#include "vlupdater/UpdateFilesXMLParser.h"
#include "vlupdater/UpdateResultOutput.h"
#include "vlupdater/UpdaterExceptions.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

namespace {

using VlUpdater::Update::UpdateFileInfo;
using VlUpdater::Update::UpdateFilesXMLParser;
using VlUpdater::Update::Exception::XmlParseException;
namespace Service = Veltra::ZizaDedud::UpdateServer::Service;

// Keys come out sorted, not in the order of the calls: the error code is set first here but
// written second.
TEST(UpdateResultOutput, WritesOneCompactLineInKeyOrder)
{
    UpdateResultOutput result;
    EXPECT_EQ(result.ToJson(), "{}");
    result.UpdateServerError(static_cast<Service::ServerError>(5705));
    result.SoftwareUpdateAvailable(true);
    result.SoftwareUpdateAvailable(false); // the last value counts
    EXPECT_EQ(result.ToJson(), "{\"SoftwareUpdateAvailable\":false,\"UpdateServerError\":5705}");
    EXPECT_FALSE(result.SoftwareUpdateAvailable());
    EXPECT_EQ(result.UpdateServerError(), 5705u);

    // A code above the largest int is written unsigned.
    result.UpdateServerError(static_cast<Service::ServerError>(-2));
    // As a 32-bit unsigned number, -2 is 4294967296 - 2 = 4294967294.
    EXPECT_EQ(result.ToJson(), "{\"SoftwareUpdateAvailable\":false,\"UpdateServerError\":4294967294}");
}

TEST(UpdateResultOutput, ReadsALineBack)
{
    UpdateResultOutput result;
    // Reading a value that was never set throws, so a missing result cannot be mistaken for false.
    EXPECT_THROW(result.SoftwareUpdateAvailable(), Poco::InvalidAccessException);
    ASSERT_TRUE(result.FromJson("{\"SoftwareUpdateAvailable\":false}"));
    EXPECT_EQ(result.ToJson(), "{\"SoftwareUpdateAvailable\":false}");

    // Input can fail in two ways: broken JSON returns false, while valid JSON that is not an
    // object throws.
    EXPECT_FALSE(result.FromJson("{not json"));
    EXPECT_EQ(result.ToJson(), "{\"SoftwareUpdateAvailable\":false}") << "a failed parse keeps the object";
    EXPECT_THROW(result.FromJson("[1]"), Poco::BadCastException);

    // Texts read back stay on one line; every other byte is written as it is.
    ASSERT_TRUE(result.FromJson("{\"b\":\"line\\nbreak \\\"q\\\" \\\\ \\u0001 \xc3\xa9\",\"a\":[1,true,null]}"));
    EXPECT_EQ(result.ToJson(), "{\"a\":[1,true,null],\"b\":\"line\\nbreak \\\"q\\\" \\\\ \\u0001 \xc3\xa9\"}");
}

// Manifests are found at different depths, one inside a group and one directly below the root. The
// name of a package element does not matter, and text and comments between elements are skipped.
// An attribute that is present but empty is accepted, a missing os_max becomes empty, and spaces
// around a file name are kept.
TEST(UpdateFilesXMLParser, ListsEveryPackageWithItsPlatform)
{
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<root><group>
  <manifest os="Darwin" arch="x86_64" os_min="10.15" os_max="13">
    <package filename="a.pkg" package_id="id.a" sha256="AA" version="1.0" extra="x"/>
    text between
    <anything filename="b.pkg" package_id="id.b" sha256="" version="2.0"/>
  </manifest></group>
  <manifest os="Linux" arch="arm64" os_min="">
    <package filename="c.pkg" package_id="id.c" sha256="CC" version="3.0"/>
    <!-- a comment -->
    <package filename=" d.pkg " package_id="id.d" sha256="DD" version="4.0"/>
  </manifest>
</root>)";
    // Values go by position: file name, package id, checksum, version, OS, lowest and highest OS
    // version, architecture. Each package repeats the platform of its manifest.
    const std::vector<UpdateFileInfo> expected = {
        {"a.pkg", "id.a", "AA", "1.0", "Darwin", "10.15", "13", "x86_64"},
        {"b.pkg", "id.b", "", "2.0", "Darwin", "10.15", "13", "x86_64"},
        {"c.pkg", "id.c", "CC", "3.0", "Linux", "", "", "arm64"},
        {" d.pkg ", "id.d", "DD", "4.0", "Linux", "", "", "arm64"},
    };
    EXPECT_EQ(UpdateFilesXMLParser::FileInfoList(text), expected);
    // The document element itself is not looked at.
    EXPECT_TRUE(UpdateFilesXMLParser::FileInfoList("<manifest os=\"a\"/>").empty());
}

// The cases also fix the order of the checks: OS, architecture and minimal version of the
// manifest, then file name, package id, checksum and version of the package. An element lacking
// several attributes reports the first in that order, so one with only a package id gives "No
// filename".
TEST(UpdateFilesXMLParser, RefusesEveryDefectWithItsText)
{
    const std::string package = "filename=\"f\" package_id=\"p\" sha256=\"s\" version=\"v\"";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Empty XML input"},
        {"<r><manifest arch=\"a\" os_min=\"1\"/></r>", "No OS name"},
        {"<r><manifest os=\"o\" os_min=\"1\"/></r>", "No architecture"}, // also without packages
        {"<r><manifest os=\"o\" arch=\"a\"/></r>", "No os minimal version"},
        {"<r><manifest os=\"o\" arch=\"a\" os_min=\"1\"><p package_id=\"p\"/></manifest></r>", "No filename"},
        {"<r><manifest os=\"o\" arch=\"a\" os_min=\"1\"><p filename=\"f\"/></manifest></r>", "No package id defined."},
        {"<r><manifest os=\"o\" arch=\"a\" os_min=\"1\"><p filename=\"f\" package_id=\"p\"/></manifest></r>",
         "No sha256"},
        {"<r><manifest os=\"o\" arch=\"a\" os_min=\"1\"><p filename=\"f\" package_id=\"p\" sha256=\"s\"/></manifest></r>",
         "No version"},
        // The first defect ends the parse, after good packages.
        {"<r><manifest os=\"o\" arch=\"a\" os_min=\"1\"><p " + package + "/><p/></manifest></r>", "No filename"},
    };
    for (const auto& c : cases) {
        // Caught by hand because the text is compared as well as the type. ADD_FAILURE does not
        // end the test, so the remaining cases still run.
        try {
            UpdateFilesXMLParser::FileInfoList(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const XmlParseException& e) {
            EXPECT_EQ(e.message(), c.message) << c.text;
            // The name itself ends in a space, which is why one stands before the colon.
            EXPECT_EQ(e.displayText(), "Xml parse exception : " + c.message);
        }
    }
    // A syntax error leaves as the XML parser's own exception.
    EXPECT_THROW(UpdateFilesXMLParser::FileInfoList("<r><manifest"), Poco::Exception);
}

TEST(UpdaterExceptions, CarryTheirNumbersAndNames)
{
    namespace E = VlUpdater::Update::Exception;
    const VlUpdater::UpdateServer::Exception::UpdateServerErrorException confirm(
        static_cast<Service::ServerError>(5722), "Failed to send update confirm");
    EXPECT_EQ(confirm.ServerError(), 5722);
    EXPECT_EQ(confirm.displayText(), "Update server exception : Failed to send update confirm");

    // Thrown as the derived type and caught by reference to its base: the status must still be
    // reachable, and the cast would throw if the concrete type were lost.
    try {
        throw E::WrongHttpResponseException(Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED, "HTTP error status: 401");
    } catch (const E::WrongResponseException& e) {
        EXPECT_EQ(dynamic_cast<const E::WrongHttpResponseException&>(e).ResponseStatus(),
                  Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED);
    }
    // Without a message the name stands alone, with no colon.
    EXPECT_EQ(E::InstallationFailedException().displayText(), "Installation failed");
    const E::ParseException parse("Can not parse protobuf");
    // Clone and rethrow are called through the base pointer, as when an exception is carried to
    // another place. Both must keep the concrete type, or a handler for ParseException would miss
    // it.
    std::unique_ptr<Poco::Exception> copy(parse.clone());
    EXPECT_STREQ(copy->className(), parse.className());
    EXPECT_EQ(copy->message(), "Can not parse protobuf");
    EXPECT_THROW(copy->rethrow(), E::ParseException);
}

} // namespace
