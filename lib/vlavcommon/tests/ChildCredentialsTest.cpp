/*
 * Packs named values into one text, unpacks it again and hands it over through an environment
 * variable. Decode gives back what Encode was given except for empty values, and Take reads the
 * variable once and removes it.
 */
#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlavcommon/UnixPipeCommands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

using VELTRA::ChildCredentials;

TEST(ChildCredentials, CarriesAnyBytesAndSkipsEmptyValues)
{
    // The explicit length of 40 carries the embedded zero byte and the literal's closing one;
    // built from the pointer alone, the string would end after 33 bytes.
    const ChildCredentials::Values values{
        {"username", "anna"},
        {"password", std::string("p=w\nwith \"quotes\", 'ticks' and a \0 byte", 40)},
        {"proxy-username", ""},
        // The scrambled form breaks its Base64 into lines; it must arrive whole.
        {"proxy-password", VELTRA::UglyCryptor::Encrypt(std::string(120, 'x'))},
    };
    const std::string text = ChildCredentials::Encode(values);
    EXPECT_EQ(text.find("anna"), std::string::npos) << "values are encoded";
    ChildCredentials::Values expected = values;
    expected.erase("proxy-username");
    EXPECT_EQ(ChildCredentials::Decode(text), expected);
}

TEST(ChildCredentials, SkipsMalformedLinesAndRefusesBadNames)
{
    // The first three lines lack a separator, a name and valid Base64; YQ== decodes to a.
    EXPECT_EQ(ChildCredentials::Decode("no separator\n=YQ==\nuser=%%%\npassword=YQ==\n"),
              (ChildCredentials::Values{{"password", "a"}}));
    // Names stand unencoded before the =, so one holding = or a newline could not be read back.
    EXPECT_THROW(ChildCredentials::Encode({{"a=b", "x"}}), std::invalid_argument);
    EXPECT_THROW(ChildCredentials::Encode({{"a\nb", "x"}}), std::invalid_argument);
    EXPECT_THROW(ChildCredentials::Encode({{"", "x"}}), std::invalid_argument);
}

TEST(ChildCredentials, TakeRemovesTheVariableBeforeChildrenStart)
{
    ::setenv(ChildCredentials::VariableName, ChildCredentials::Encode({{"password", "secret"}}).c_str(), 1);
    EXPECT_EQ(ChildCredentials::Take(), (ChildCredentials::Values{{"password", "secret"}}));
    EXPECT_EQ(std::getenv(ChildCredentials::VariableName), nullptr);
    EXPECT_EQ(VELTRA::UnixPipeCommands::Execute({{"env"}}, true).find(ChildCredentials::VariableName),
              std::string::npos);
    EXPECT_TRUE(ChildCredentials::Take().empty());
}

} // namespace
