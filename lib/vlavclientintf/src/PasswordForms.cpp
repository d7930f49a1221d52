/*
 * Converts passwords in settings text between a scrambled form, a salted hash form and a fixed
 * mask, and checks an entered password against a received form. The rewriting functions share one
 * path: RewriteAll cuts the top-level JSON objects out of the text, RewriteObject parses those
 * that mention a wanted key, and a callback decides what happens to the member. RewritePasswords,
 * Rescramble and KeepStoredPasswords supply different callbacks, and Rescramble a wider key list
 * too. An object that cannot be read fails the whole text, so a caller gets no half-rewritten
 * result.
 */
#include "vlavclientintf/PasswordForms.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/NumberParser.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sstream>

namespace VELTRA {

namespace {

// A hash form naming more iterations than this is refused: it could only come from a
// peer that wants a client to spin.
constexpr unsigned MaxIterations = 10000000;

// Derives HashBytes raw bytes with PBKDF2-HMAC-SHA256. An empty result signals failure, which is
// why both callers look at the size of what they get back.
std::string Pbkdf2(const std::string& clear, const std::string& salt, unsigned iterations)
{
    std::string out(PasswordForms::HashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(clear.data(), static_cast<int>(clear.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

// Salt and hash are held here as raw bytes, already decoded from Base64.
struct HashForm {
    unsigned iterations = 0;
    std::string salt;
    std::string hash;
};

// Reads what HashPassword writes. With "1000$c2FsdA==$..." behind the prefix, first is 4 and
// second is 13, so the count is "1000" and the eight characters between the marks decode to the
// salt "salt".
std::optional<HashForm> ParseHashForm(const std::string& value)
{
    if (!PasswordForms::IsHashForm(value))
        return std::nullopt;
    const std::string rest = value.substr(std::char_traits<char>::length(PasswordForms::HashPrefix));
    const auto first = rest.find('$');
    // A missing first mark is carried over as npos, because npos + 1 would wrap to 0 and search
    // from the start again. A third mark is refused as well.
    const auto second = first == std::string::npos ? first : rest.find('$', first + 1);
    if (second == std::string::npos || rest.find('$', second + 1) != std::string::npos)
        return std::nullopt;
    HashForm form;
    // The accepted range is 1 to MaxIterations, which also keeps the count inside the int that
    // Pbkdf2 casts it to.
    if (!Poco::NumberParser::tryParseUnsigned(rest.substr(0, first), form.iterations) || form.iterations == 0 ||
        form.iterations > MaxIterations)
        return std::nullopt;
    form.salt = FastBase64::Decode(rest.substr(first + 1, second - first - 1));
    form.hash = FastBase64::Decode(rest.substr(second + 1));
    if (form.salt.empty() || form.hash.size() != PasswordForms::HashBytes)
        return std::nullopt;
    return form;
}

// The end of the JSON object that starts at `begin` (one past its closing brace), or npos
// when the text ends first. Braces inside strings do not count.
std::string::size_type ObjectEnd(const std::string& text, std::string::size_type begin)
{
    // `begin` has to stand on the opening brace, so that the first step raises depth to 1. For
    // {"a":"\"}"} the escaped quotation mark is skipped, the brace inside the string is ignored,
    // and the last brace, at index 10, gives 11.
    int depth = 0;
    bool inString = false;
    for (auto i = begin; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is jumped over, otherwise an escaped quotation mark
            // would end the string early and the braces behind it would count.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

bool MentionsAny(const std::string& object, const std::vector<std::string>& keys)
{
    // This is a plain text search that saves parsing objects of no interest. The hit may be a
    // value instead of a member name; RewriteObject then finds no such member and hands the object
    // back as it came.
    for (const auto& key : keys)
        if (object.find("\"" + key + "\"") != std::string::npos)
            return true;
    return false;
}

// A member's text; empty when it is missing or null. False when it is no string or number.
bool MemberText(const Poco::JSON::Object& object, const std::string& key, std::string& value)
{
    value.clear();
    if (!object.has(key))
        return true;
    try {
        const Poco::Dynamic::Var var = object.get(key);
        value = var.isEmpty() ? std::string() : var.convert<std::string>();
    } catch (const Poco::Exception&) {
        return false;
    }
    return true;
}

// Rewrites the members of one object that `keys` names; `rewrite` sees the whole object too.
using ObjectRewrite = std::function<std::optional<std::string>(const std::string& key, const std::string& value,
                                                               const Poco::JSON::Object& object)>;

// An empty optional has two meanings here: from `rewrite` it removes the member, while from this
// function it says that the object could not be parsed or a member could not be read as text.
std::optional<std::string> RewriteObject(const std::string& object, const std::vector<std::string>& keys,
                                         const ObjectRewrite& rewrite)
{
    Poco::JSON::Object::Ptr parsed;
    try {
        Poco::JSON::Parser parser;
        parsed = parser.parse(object).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
    if (!parsed)
        return std::nullopt;
    // Decided on the object as it came, before any member changes.
    const Poco::JSON::Object original(*parsed);
    bool changed = false;
    for (const auto& key : keys) {
        if (!parsed->has(key))
            continue;
        std::string value;
        if (!MemberText(original, key, value))
            return std::nullopt;
        // The callback gets text even for a number or null. Equal text leaves the member with its
        // JSON type; different text turns it into a string.
        const auto replaced = rewrite(key, value, original);
        if (!replaced)
            parsed->remove(key);
        else if (*replaced != value)
            parsed->set(key, *replaced);
        else
            continue;
        changed = true;
    }
    // Without a change the object goes back byte for byte, so its spacing and member order
    // survive.
    if (!changed)
        return object;
    // The compact form the settings objects write themselves (members in byte order).
    std::ostringstream out;
    // JSON_WRAP_STRINGS keeps the quotation marks around string values, without which the output
    // would not parse again.
    Poco::JSON::Stringifier::stringify(parsed, out, 0, -1, Poco::JSON_WRAP_STRINGS);
    return out.str();
}

// Text outside the objects is copied as it stands. In ab{"x":1}cd the object runs from 2 to 9 and
// "cd" follows as the tail. The search goes on behind the closing brace, so nested objects are
// handled as part of their outer one.
std::optional<std::string> RewriteAll(const std::string& text, const ObjectRewrite& rewrite,
                                      const std::vector<std::string>& keys = PasswordForms::PasswordKeys())
{
    std::string out;
    out.reserve(text.size());
    std::string::size_type pos = 0;
    for (;;) {
        const auto begin = text.find('{', pos);
        if (begin == std::string::npos) {
            out.append(text, pos, std::string::npos);
            return out;
        }
        out.append(text, pos, begin - pos);
        const auto end = ObjectEnd(text, begin);
        if (end == std::string::npos)
            return std::nullopt;
        const std::string object = text.substr(begin, end - begin);
        if (MentionsAny(object, keys)) {
            const auto rewritten = RewriteObject(object, keys, rewrite);
            if (!rewritten)
                return std::nullopt;
            out += *rewritten;
        } else {
            out += object;
        }
        pos = end;
    }
}

// User names are stored scrambled; a page may send the same name scrambled anew.
bool SameUser(const std::string& sent, const std::string& stored)
{
    if (sent == stored)
        return true;
    const std::string clear = UglyCryptor::Decrypt(sent);
    // The empty test matters: two texts that both decrypt to nothing would otherwise count as the
    // same user.
    return !clear.empty() && clear == UglyCryptor::Decrypt(stored);
}

} // namespace

const std::vector<std::string>& PasswordForms::PasswordKeys()
{
    // The table positions used here recur in OptionPasswordKey, ScrambledKeys and BoundFields, so
    // a reordered key table has to be followed in all of them.
    static const std::vector<std::string> keys{PermissionSettingKeys.at(5), AccountSettingKeys.at(1),
                                               ProxySettingKeys.at(3)};
    return keys;
}

const std::string& PasswordForms::OptionPasswordKey() { return PermissionSettingKeys.at(5); }

// The iteration count and salt travel inside the result, so the checking side needs no shared
// default. ParseHashForm refuses an empty salt and counts outside 1 to MaxIterations, so the
// arguments must respect those limits to give a usable form.
std::string PasswordForms::HashPassword(const std::string& clear, const std::string& salt, unsigned iterations)
{
    const std::string hash = Pbkdf2(clear, salt, iterations);
    if (hash.empty())
        return {};
    return HashPrefix + std::to_string(iterations) + "$" + FastBase64::Encode(salt) + "$" + FastBase64::Encode(hash);
}

std::string PasswordForms::HashStoredOptionPassword(const std::string& stored)
{
    // An empty stored value stands for no password and stays empty; CheckOptionPassword then
    // accepts just an empty entry.
    if (stored.empty())
        return {};
    std::string salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        return {};
    // The salt is fresh for this call, so hashing the same password twice gives different texts.
    // Two hash forms therefore cannot be compared as strings.
    return HashPassword(UglyCryptor::Decrypt(stored), salt);
}

bool PasswordForms::IsHashForm(const std::string& value) { return value.rfind(HashPrefix, 0) == 0; }

bool PasswordForms::CheckOptionPassword(const std::string& entered, const std::string& received)
{
    if (received.empty())
        return entered.empty();
    if (IsHashForm(received)) {
        const auto form = ParseHashForm(received);
        // A value with the hash prefix that does not parse is a mismatch; it is not tried as a
        // scrambled password.
        if (!form)
            return false;
        const std::string hash = Pbkdf2(entered, form->salt, form->iterations);
        // The size goes first because a failed derivation is empty, and comparing zero bytes would
        // report equality. CRYPTO_memcmp takes the same time wherever the first difference lies.
        return hash.size() == form->hash.size() && CRYPTO_memcmp(hash.data(), form->hash.data(), hash.size()) == 0;
    }
    return entered == UglyCryptor::Decrypt(received);
}

std::string PasswordForms::MaskedPassword() { return UglyCryptor::Encrypt(Mask); }

bool PasswordForms::MeansUnchanged(const std::string& value)
{
    // An empty value is a real change, namely clearing the password, so KeepStoredPasswords must
    // let it through.
    if (value.empty())
        return false;
    // A hash form cannot be turned back into the password, so it is taken as a sign to keep the
    // stored one. The scrambled mask is recognised by its clear text, not by comparing scrambled
    // texts.
    return value == Mask || IsHashForm(value) || UglyCryptor::Decrypt(value) == Mask;
}

std::optional<std::string> PasswordForms::RewritePasswords(const std::string& text, const Rewrite& rewrite)
{
    return RewriteAll(text, [&rewrite](const std::string& key, const std::string& value, const Poco::JSON::Object&) {
        return rewrite(key, value);
    });
}

// Besides the password keys this lists the two user name members, which are scrambled too and must
// move to a new key together with the passwords.
const std::vector<std::string>& PasswordForms::ScrambledKeys()
{
    static const std::vector<std::string> keys{PermissionSettingKeys.at(5), AccountSettingKeys.at(0),
                                               AccountSettingKeys.at(1), ProxySettingKeys.at(2),
                                               ProxySettingKeys.at(3)};
    return keys;
}

std::optional<std::string> PasswordForms::Rescramble(const std::string& text, const CredentialKey::Bytes& from,
                                                     const CredentialKey::Bytes& to)
{
    // With equal keys the text is returned unread, so malformed objects go through here without an
    // error.
    if (from == to)
        return text;
    return RewriteAll(
        text,
        [&from, &to](const std::string&, const std::string& value, const Poco::JSON::Object&) {
            // Hash forms, the plain mask and malformed text do not decode: they stay.
            const std::string clear = UglyCryptor::Decrypt(value, from);
            // Returning the value as it came counts as no change in RewriteObject.
            return std::optional<std::string>(clear.empty() ? value : UglyCryptor::Encrypt(clear, to));
        },
        ScrambledKeys());
}

// Names the members that must still match their stored values before a stored password may be
// kept. The option password has none and is kept without such a test.
const std::vector<std::string>& PasswordForms::BoundFields(const std::string& passwordKey)
{
    static const std::vector<std::string> none;
    static const std::vector<std::string> account{AccountSettingKeys.at(0)};
    static const std::vector<std::string> proxy{ProxySettingKeys.at(0), ProxySettingKeys.at(1), ProxySettingKeys.at(2)};
    if (passwordKey == AccountSettingKeys.at(1))
        return account;
    if (passwordKey == ProxySettingKeys.at(3))
        return proxy;
    return none;
}

// Puts the stored password back where the sender meant "unchanged". If the mask arrives with user
// "alice" while "bob" is stored, the password member is removed, so bob's password is not joined
// to alice's name.
std::optional<std::string> PasswordForms::KeepStoredPasswords(const std::string& text, const StoredValue& stored)
{
    return RewriteAll(text, [&stored](const std::string& key, const std::string& value,
                                      const Poco::JSON::Object& object) -> std::optional<std::string> {
        if (!MeansUnchanged(value))
            return value;
        const std::string kept = stored(key);
        // With nothing stored the member is dropped, so the mask itself does not end up as a
        // password.
        if (kept.empty())
            return std::nullopt;
        for (const auto& field : BoundFields(key)) {
            std::string sent;
            // A bound member that is missing reads as empty, and so differs from a stored value
            // that is not empty.
            if (!MemberText(object, field, sent))
                return std::nullopt;
            const std::string before = stored(field);
            // User names need SameUser because their scrambled texts may differ for one name; the
            // other members are compared literally.
            const bool same = field == AccountSettingKeys.at(0) || field == ProxySettingKeys.at(2)
                                  ? SameUser(sent, before)
                                  : sent == before;
            if (!same)
                return std::nullopt;
        }
        return kept;
    });
}

} // namespace VELTRA
