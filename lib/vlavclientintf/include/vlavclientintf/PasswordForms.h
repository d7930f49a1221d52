#pragma once
// The forms in which the client daemon hands passwords of its settings to users other
// than root, and how it reads them back.
//
// Three settings keys hold passwords, each stored in the scrambled form of
// VELTRA::UglyCryptor (which anyone who knows the key can undo, and the built-in key is
// in every copy of the programs): "OptionPassword" of the client configuration (the
// options password that guards the settings in the GUI and the tray), and "Password"
// (update account) and "ProxyPassword" (proxy) of the update settings. Root peers receive
// them as stored. Every other peer receives:
//
//  - the options password as a salted hash, the text
//        "$pbkdf2-sha256$" <iterations> "$" <salt> "$" <hash>
//    <iterations> in decimal (HashIterations, 100000, when the daemon makes it); <salt>
//    the Base64 (standard alphabet, "=" padding, no line breaks) of SaltBytes (16) random
//    bytes; <hash> the Base64 of the HashBytes (32) bytes of PBKDF2 with HMAC-SHA-256
//    over the UTF-8 bytes of the clear password (the stored value unscrambled) with that
//    salt and that number of iterations. The daemon draws a new salt for each stored
//    password once per run, so the text stays the same between two reads while neither
//    the password nor the daemon changes. A client checks an entered password with
//    CheckOptionPassword; no password is stored this way, and an empty options password
//    stays empty.
//  - the other passwords masked: MaskedPassword(), the scrambled form of Mask
//    ("********"). A page that unscrambles what it received shows eight asterisks and
//    sends the same scrambled mask back when the user leaves the field alone. An empty
//    password stays empty, so a page still sees that none is set.
//
// In a settings change that the daemon receives, a password value for which
// MeansUnchanged is true (the mask, the mask scrambled, or a hash form) means "leave the
// stored password as it is" (KeepStoredPasswords): the daemon puts the stored value in its
// place, but only while the fields the password belongs with (BoundFields: the proxy's
// address, port and user for "ProxyPassword", the account's user for "Password") are as
// stored. A page that names another proxy or user and keeps the mask sends no password:
// a stored secret never goes to a host or for a user it was not typed for.
//
// Peers other than root cannot read the installation's credential key (CredentialKeyFile):
// what they receive and send is scrambled with the built-in key, and the daemon scrambles
// it anew on its side (Rescramble).
#include "vlavcommon/UglyCryptor.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VELTRA {

class PasswordForms {
public:
    static constexpr char Mask[] = "********";
    static constexpr char HashPrefix[] = "$pbkdf2-sha256$";
    static constexpr unsigned HashIterations = 100000;
    static constexpr std::size_t SaltBytes = 16;
    static constexpr std::size_t HashBytes = 32;

    // The settings keys whose values are passwords: "OptionPassword", "Password",
    // "ProxyPassword".
    static const std::vector<std::string>& PasswordKeys();
    static const std::string& OptionPasswordKey();

    // The hash form of a clear password with the given salt bytes and iteration count.
    static std::string HashPassword(const std::string& clear, const std::string& salt,
                                    unsigned iterations = HashIterations);
    // The hash form of an options password as it is stored (scrambled), with a new random
    // salt; empty for an empty stored value.
    static std::string HashStoredOptionPassword(const std::string& stored);
    static bool IsHashForm(const std::string& value);

    // True when `entered` (clear text, UTF-8) is the options password that `received`
    // stands for: `received` empty, only for an empty entry; a hash form, when the
    // entry's hash with its salt and iterations matches (compared in constant time); any
    // other text is taken as the scrambled stored form (what root peers receive), which
    // the entry must equal once unscrambled.
    static bool CheckOptionPassword(const std::string& entered, const std::string& received);

    // The value served in place of a non-empty account or proxy password.
    static std::string MaskedPassword();
    // True for a value that leaves a stored password unchanged in a settings change.
    static bool MeansUnchanged(const std::string& value);

    // Calls `rewrite` with the key and value of every password member of a settings text
    // (the text form of a map setting or of a composite of them) and puts its result in
    // place of the value; no result removes the member. Objects without a password
    // member are kept byte for byte; an object with one is written anew in the compact
    // form of the settings texts. No result when the text cannot be taken apart.
    using Rewrite = std::function<std::optional<std::string>(const std::string& key, const std::string& value)>;
    static std::optional<std::string> RewritePasswords(const std::string& text, const Rewrite& rewrite);

    // The settings keys whose values are scrambled: the passwords and the user names of
    // the update account and the proxy.
    static const std::vector<std::string>& ScrambledKeys();
    // A settings text with every scrambled value (ScrambledKeys) unscrambled with `from`
    // and scrambled again with `to`; a value that is no scrambled form (a hash form, the
    // plain mask) stays as it is. No result when the text cannot be taken apart.
    static std::optional<std::string> Rescramble(const std::string& text, const CredentialKey::Bytes& from,
                                                 const CredentialKey::Bytes& to);

    // The fields of the same settings object whose values a stored password belongs with.
    static const std::vector<std::string>& BoundFields(const std::string& passwordKey);
    // A settings text of a change with every password for which MeansUnchanged holds
    // replaced by the stored value (`stored` gives a key's stored value, empty when
    // unset), or removed ("no password") when that is empty or when a bound field's value
    // in the text (missing: empty) differs from the stored one. User names compare by
    // their unscrambled text. No result when the text cannot be taken apart.
    using StoredValue = std::function<std::string(const std::string& key)>;
    static std::optional<std::string> KeepStoredPasswords(const std::string& text, const StoredValue& stored);
};

} // namespace VELTRA
