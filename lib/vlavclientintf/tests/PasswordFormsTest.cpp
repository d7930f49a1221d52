/*
 * Checks the forms in which a password is stored, shown and sent: scrambled text that can be
 * turned back, a salted PBKDF2 hash, and a mask of eight asterisks that means "unchanged". The
 * first tests cover making and checking single values. The later ones work on settings texts, made
 * of JSON objects joined by a delimiter, in which password members are rewritten, filled in from
 * stored values or moved from one scrambling key to another. Text that has to be read but is not
 * valid yields no result instead of a partly changed one.
 */
#include "vlavclientintf/PasswordForms.h"

#include "vlavcommon/UglyCryptor.h"
#include "vlavclientintf/SettingsText.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using VELTRA::PasswordForms;
using VELTRA::UglyCryptor;

namespace {

// Separates the JSON objects of a combined settings text; the cases below join their parts with
// it.
const std::string C = VELTRA::combinedSettingsDelimiter;

TEST(PasswordForms, HashFormIsPbkdf2WithSha256InBase64)
{
    // The published PBKDF2-HMAC-SHA-256 vector ("passwd", "salt", 1 iteration), first 32 bytes.
    EXPECT_EQ(PasswordForms::HashPassword("passwd", "salt", 1),
              "$pbkdf2-sha256$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=");
    // Salt bytes 0 to 15, including a NUL, which shows that the salt is used by its length and not
    // as a C string. No iteration count is passed below, and the resulting form names 100000.
    std::string salt;
    for (char c = 0; c < 16; ++c)
        salt += c;
    EXPECT_EQ(PasswordForms::HashPassword("open sesame", salt),
              "$pbkdf2-sha256$100000$AAECAwQFBgcICQoLDA0ODw==$Y3hpdPa+i2v3a1Z4DNYiCV63ynzfC/p7G853gmKZ2ag=");

    // Made from the stored form: the clear password, a new salt each time.
    const std::string stored = UglyCryptor::Encrypt("open sesame");
    // The stored form is unscrambled before hashing. Two calls on the same input differ because of
    // the new salt, so hash forms cannot be compared as text to see whether two passwords are
    // equal.
    const std::string first = PasswordForms::HashStoredOptionPassword(stored);
    const std::string second = PasswordForms::HashStoredOptionPassword(stored);
    EXPECT_TRUE(PasswordForms::IsHashForm(first)) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find(stored), std::string::npos);
    // No password stays no password: an empty value must not turn into the hash of an empty text.
    EXPECT_EQ(PasswordForms::HashStoredOptionPassword(""), "");
}

TEST(PasswordForms, EnteredPasswordIsCheckedAgainstWhatTheDaemonServed)
{
    // Made with 1000 iterations, not the default count, so the check must take the number from the
    // received form.
    const std::string hashed = PasswordForms::HashPassword("open sesame", "0123456789abcdef", 1000);
    const std::string scrambled = UglyCryptor::Encrypt("open sesame");
    // The received value may be empty, a hash form or scrambled text, and each is compared in its
    // own way. An empty one accepts only an empty entry. Malformed hash forms are refused even
    // when the entered password is right: the short one loses four base64 characters, leaving 30
    // bytes where 32 are expected. The last case has an empty hash part, which an empty entry must
    // not match.
    const struct {
        const char* name;
        std::string entered;
        std::string received;
        bool accepted;
    } cases[] = {
        {"none set, nothing entered", "", "", true},
        {"none set, something entered", "x", "", false},
        {"hash, right", "open sesame", hashed, true},
        {"hash, wrong case", "Open sesame", hashed, false},
        {"hash, nothing entered", "", hashed, false},
        {"scrambled (root), right", "open sesame", scrambled, true},
        {"scrambled (root), wrong", "open sesame!", scrambled, false},
        {"hash without iterations", "open sesame", "$pbkdf2-sha256$$MDEyMzQ1Njc4OWFiY2RlZg==$AAAA", false},
        {"hash with 0 iterations", "open sesame", "$pbkdf2-sha256$0$MDEy$AAAA", false},
        {"hash with too many iterations", "", "$pbkdf2-sha256$99999999$MDEy$" + std::string(44, 'A'), false},
        {"hash with a short hash", "open sesame", hashed.substr(0, hashed.size() - 8) + "AAAA", false},
        {"hash with a fifth part", "open sesame", hashed + "$x", false},
        {"hash that no entry matches", "", std::string(PasswordForms::HashPrefix) + "0$$", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordForms::CheckOptionPassword(c.entered, c.received), c.accepted) << c.name;
}

TEST(PasswordForms, MaskedAndHashedValuesMeanUnchanged)
{
    // The masked form is the eight asterisks scrambled like a real password, so a reader that
    // unscrambles every value ends up with the mask.
    EXPECT_EQ(UglyCryptor::Decrypt(PasswordForms::MaskedPassword()), "********");
    // A hash form also means unchanged, since no clear password can be recovered from it. An empty
    // value is a real change, namely no password, and seven asterisks count as a password somebody
    // typed.
    const struct {
        std::string value;
        bool unchanged;
    } cases[] = {
        {"********", true},
        {PasswordForms::MaskedPassword(), true},
        {PasswordForms::HashPassword("x", "salt", 1), true},
        {"", false},
        {"*******", false},
        {UglyCryptor::Encrypt("secret"), false},
        {UglyCryptor::Encrypt("*******"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordForms::MeansUnchanged(c.value), c.unchanged) << c.value;
}

TEST(PasswordForms, RewriteTouchesOnlyPasswordMembers)
{
    // The callback decides each password member: no value drops the member, any other result
    // replaces it. Putting the key in front of the value shows in the result which key the
    // callback was given.
    auto mask = [](const std::string& key, const std::string& value) -> std::optional<std::string> {
        if (key == "ProxyPassword")
            return std::nullopt;
        return value.empty() ? value : key + ":" + value;
    };
    // An object without a password member is copied byte for byte, spaces included; one with such
    // a member is written anew, compact and sorted. The quoted "}" in one case must not end the
    // object early, and a password name inside another value is no member. No result is expected
    // when braces or quotes are left open, or when an object holding a password is not valid JSON.
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> rewritten;
    } cases[] = {
        {"no password: byte for byte", "{ \"UserName\" : \"bob\" }" + C + "{}", "{ \"UserName\" : \"bob\" }" + C + "{}"},
        {"across parts", "{\"A\":\"1\"}" + C + "{\"Password\":\"p\",\"UserName\":\"bob\"}" + C + "{\"ProxyPassword\":\"x\",\"Z\":\"z\"}",
         "{\"A\":\"1\"}" + C + "{\"Password\":\"Password:p\",\"UserName\":\"bob\"}" + C + "{\"Z\":\"z\"}"},
        {"written anew compactly", "{ \"OptionPassword\" : \"o\", \"B\":\"\\\"}\" }",
         "{\"B\":\"\\\"}\",\"OptionPassword\":\"OptionPassword:o\"}"},
        {"empty stays", "{\"Password\":\"\"}", "{\"Password\":\"\"}"},
        {"name inside a value", "{\"Note\":\"\\\"Password\\\":\\\"v\\\"\"}", "{\"Note\":\"\\\"Password\\\":\\\"v\\\"\"}"},
        {"not JSON where a password is", "{\"Password\":\"p\",}", std::nullopt},
        {"unbalanced", "{\"Password\":\"p\"", std::nullopt},
        {"unterminated string", "{\"A\":\"}", std::nullopt},
        {"no object", "plain text", "plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordForms::RewritePasswords(c.text, mask), c.rewritten) << c.name;
}

// A mask in an incoming text is replaced by the stored password only if the members that password
// belongs to are unchanged. Otherwise the member is dropped, so that a password entered for one
// proxy or user is not used with another.
TEST(PasswordForms, AMaskKeepsAStoredPasswordOnlyForItsProxyAndUser)
{
    const std::string secret = UglyCryptor::Encrypt("proxy secret");
    const std::string account = UglyCryptor::Encrypt("account secret");
    const std::string pat = UglyCryptor::Encrypt("pat");
    const std::string mask = PasswordForms::MaskedPassword();
    // The proxy user's name is stored scrambled and the account's user name clear, so the
    // comparison has to cope with both.
    const std::map<std::string, std::string> stored{{"ProxyAddress", "proxy.corp"}, {"ProxyPort", "3128"},
                                                    {"ProxyUserName", pat},         {"ProxyPassword", secret},
                                                    {"UserName", "bob"},            {"Password", account}};
    // Answers with an empty text for a key that is not stored.
    auto storedValue = [&](const std::string& key) {
        const auto it = stored.find(key);
        return it == stored.end() ? std::string() : it->second;
    };
    // Writes the members in alphabetical order without spaces, the form in which a rewritten
    // object comes out, so the same helper can build both input and expected text.
    auto proxy = [&](const std::string& address, const std::string& port, const std::string& user,
                     const std::string& password) {
        return "{\"ProxyAddress\":\"" + address + "\",\"ProxyPassword\":\"" + password + "\",\"ProxyPort\":\"" + port +
               "\",\"ProxyUserName\":\"" + user + "\"}";
    };
    // Address, port and user must all match: changing 3128 to 8080 alone loses the password, and
    // so does leaving out the address. A password that is not a mask is kept whatever the other
    // members say, because it was entered together with them.
    const struct {
        const char* name;
        std::string text;
        std::string kept;
    } cases[] = {
        {"the same proxy keeps the stored password", proxy("proxy.corp", "3128", pat, mask),
         proxy("proxy.corp", "3128", pat, secret)},
        {"the user's name scrambled anew is the same user", proxy("proxy.corp", "3128", UglyCryptor::Encrypt("pat"), "********"),
         proxy("proxy.corp", "3128", UglyCryptor::Encrypt("pat"), secret)},
        {"another host: no password", proxy("127.0.0.1", "3128", pat, mask),
         "{\"ProxyAddress\":\"127.0.0.1\",\"ProxyPort\":\"3128\",\"ProxyUserName\":\"" + pat + "\"}"},
        {"another port: no password", proxy("proxy.corp", "8080", pat, mask),
         "{\"ProxyAddress\":\"proxy.corp\",\"ProxyPort\":\"8080\",\"ProxyUserName\":\"" + pat + "\"}"},
        {"another user: no password", proxy("proxy.corp", "3128", UglyCryptor::Encrypt("eve"), mask),
         "{\"ProxyAddress\":\"proxy.corp\",\"ProxyPort\":\"3128\",\"ProxyUserName\":\"" + UglyCryptor::Encrypt("eve") +
             "\"}"},
        {"no host named: no password", "{\"ProxyPassword\":\"" + mask + "\",\"ProxyPort\":\"3128\"}",
         "{\"ProxyPort\":\"3128\"}"},
        {"a typed password stays whatever the proxy", proxy("127.0.0.1", "1", pat, UglyCryptor::Encrypt("typed")),
         proxy("127.0.0.1", "1", pat, UglyCryptor::Encrypt("typed"))},
        {"the account's user keeps its password", "{\"Password\":\"" + mask + "\",\"UserName\":\"bob\"}",
         "{\"Password\":\"" + account + "\",\"UserName\":\"bob\"}"},
        {"another account user: no password", "{\"Password\":\"" + mask + "\",\"UserName\":\"eve\"}",
         "{\"UserName\":\"eve\"}"},
    };
    // An unreadable text would give no result; the substitute word equals none of the expected
    // texts, so such a case fails with a clear message.
    for (const auto& c : cases)
        EXPECT_EQ(PasswordForms::KeepStoredPasswords(c.text, storedValue).value_or("unreadable"), c.kept) << c.name;
    // The options password belongs with nothing else.
    EXPECT_EQ(PasswordForms::KeepStoredPasswords("{\"OptionPassword\":\"********\"}",
                                                 [](const std::string&) { return std::string("stored"); }),
              "{\"OptionPassword\":\"stored\"}");
}

} // namespace

// What a peer other than root sends and gets travels in the built-in key: every scrambled
// value of the five credential keys is taken into another key, whatever object it is in,
// and nothing else changes.
TEST(PasswordForms, RescrambleTakesEveryScrambledCredentialIntoTheOtherKey)
{
    // Any key that differs from the built-in one will do, since the test only has to tell the two
    // apart.
    VELTRA::CredentialKey::Bytes own{};
    own.fill(0x42);
    const auto builtIn = VELTRA::CredentialKey::Default();
    const std::string hash = PasswordForms::HashPassword("secret", "0123456789abcdef");
    // Members as sent: clear values are scrambled with the built-in key ("=" marks a value
    // sent as it stands, which must come out as it is).
    const std::map<std::string, std::string> members{
        {"UserName", "bob"},           {"Password", std::string(PasswordForms::Mask)},
        {"ProxyUserName", "proxy user"}, {"ProxyPassword", std::string(60, 'p')},
        {"OptionPassword", "o"},       {"Region", "=DEU"}};
    Poco::JSON::Object sent;
    // Strips the "=" from values sent as they stand and scrambles the others, so one table serves
    // both to build the text and to check it below.
    for (const auto& [key, value] : members)
        sent.set(key, value.front() == '=' ? value.substr(1) : UglyCryptor::Encrypt(value, builtIn));
    std::ostringstream text;
    Poco::JSON::Stringifier::stringify(sent, text, 0, -1, Poco::JSON_WRAP_STRINGS);
    // The spaces inside this object would vanish if it were written anew, so comparing it as text
    // proves that it was passed through.
    const std::string untouched = "{ \"Note\" : \"no credential\" }";
    // Credential keys whose values are not scrambled: a hash form, a clear mask and an empty text.
    // Rescrambling must leave all three alone.
    const std::string notScrambled = "{\"OptionPassword\":\"" + hash + "\",\"Password\":\"********\",\"UserName\":\"\"}";

    const auto rescrambled = PasswordForms::Rescramble(untouched + C + text.str() + C + notScrambled, builtIn, own);
    ASSERT_TRUE(rescrambled);
    const auto first = rescrambled->find(C);
    const auto second = rescrambled->find(C, first + C.size());
    // Both delimiters must be found before the parts are cut out; a missing one would make the
    // positions below meaningless.
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(rescrambled->substr(0, first), untouched);
    EXPECT_EQ(rescrambled->substr(second + C.size()), notScrambled);
    Poco::JSON::Parser parser;
    const auto object =
        parser.parse(rescrambled->substr(first + C.size(), second - first - C.size())).extract<Poco::JSON::Object::Ptr>();
    for (const auto& [key, value] : members) {
        SCOPED_TRACE(key);
        const std::string got = object->getValue<std::string>(key);
        if (value.front() == '=') {
            EXPECT_EQ(got, value.substr(1));
        } else {
            // The value must open with the new key and must also differ from its built-in form, so
            // a value left as it was would be noticed.
            EXPECT_EQ(UglyCryptor::Decrypt(got, own), value);
            EXPECT_NE(got, UglyCryptor::Encrypt(value, builtIn));
        }
    }
    // And back.
    EXPECT_EQ(PasswordForms::Rescramble(*rescrambled, own, builtIn),
              untouched + C + text.str() + C + notScrambled);
    EXPECT_EQ(PasswordForms::Rescramble("{\"Password\":\"p\",}", builtIn, own), std::nullopt);
}
