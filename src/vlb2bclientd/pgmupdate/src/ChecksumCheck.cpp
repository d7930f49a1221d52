/*
 * Both checks reduce their input to one digest text and meet in Compare(), so a file and the same
 * bytes in memory get the same verdict. Failures to read a file are logged and end as false, not
 * as an exception of Poco's.
 */
#include "vlb2bclientd/ChecksumCheck.h"

#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/SHA2Engine.h>
#include <Poco/UTF8String.h>

#include <fstream>
#include <iterator>

namespace VELTRA {

namespace {

Poco::Logger& logger() { return Poco::Logger::get("ChecksumCheck"); }

// `calculated` must already be upper case, as Sha256Hex() returns it; only `expected` is converted
// here. An empty `expected` is refused explicitly.
bool Compare(const std::string& calculated, const std::string& expected)
{
    const std::string upper = Poco::UTF8::toUpper(expected);
    logger().information(Poco::format("calculated checksum = %s", calculated));
    logger().information(Poco::format("file checksum to Upper = %s", upper));
    return !upper.empty() && calculated == upper;
}

} // namespace

std::string ChecksumCheck::Sha256Hex(const std::string& content)
{
    Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
    engine.update(content);
    return Poco::UTF8::toUpper(Poco::DigestEngine::digestToHex(engine.digest()));
}

bool ChecksumCheck::VerifySha256Content(const std::string& content, const std::string& expected)
{
    return Compare(Sha256Hex(content), expected);
}

bool ChecksumCheck::VerifySha256(const std::string& file, const std::string& expected)
{
    try {
        if (!Poco::File(file).exists()) {
            logger().error(Poco::format("can not find File %s", file));
            return false;
        }
        // Binary mode, because the digest covers the exact bytes.
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw Poco::OpenFileException(file);
        // Loads the complete file, so memory use grows with its size.
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A read error would otherwise look like a shorter file and be reported as a mismatch.
        if (in.bad())
            throw Poco::ReadFileException(file);
        return Compare(Sha256Hex(content), expected);
    } catch (const Poco::Exception& e) {
        logger().error(Poco::format("can not verify checksum due to exception: %s", e.displayText()));
        return false;
    }
}

} // namespace VELTRA
