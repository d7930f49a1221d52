#pragma once
// The passwords of the settings texts as peers see them (the forms are described in
// vlavclientintf/PasswordForms.h). Root peers get the stored texts unchanged. Other
// peers get the options password as a salted hash and the account and proxy passwords
// masked, and every scrambled value in the built-in key, the only one they know; what they
// send comes in that key too and is scrambled anew in the installation's (FromUser). In a
// change, a masked or hashed password stands for the stored one as long as the proxy or
// account it belongs with is the stored one (PasswordForms::KeepStoredPasswords).
//
// The hash of each stored options password is made once per run (a new random salt each
// run) and kept, so the text a user receives stays the same from one read to the next
// while the password does not change.
#include "vlavclientintf/ISettings.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class PasswordView {
public:
    // Stored hashes kept at most; the daemon has two options passwords (local and
    // management server), so this bound is only reached when they change often.
    static constexpr std::size_t MaxCachedHashes = 16;

    // The process-wide view (the hashes it keeps are shared by every command task).
    static PasswordView& instance();

    // A settings text (not Base64) as a peer other than root may see it; no result when
    // the text cannot be taken apart.
    std::optional<std::string> ForUser(const std::string& text);

    // A settings text (not Base64) a peer other than root sent, its scrambled values in the
    // installation's credential key; no result when the text cannot be taken apart.
    static std::optional<std::string> FromUser(const std::string& text);

    // A settings text (not Base64) from a change, with every password that means
    // "unchanged" replaced by the value `stored` holds for its key; removed when that is
    // empty or when the text names another proxy or user than `stored`. No result when the
    // text cannot be taken apart.
    static std::optional<std::string> KeepUnchanged(const std::string& text, VELTRA::ISettings* stored);

private:
    std::string hashOf(const std::string& storedOptionPassword);

    std::mutex m_lock;
    std::map<std::string, std::string> m_hashes; // stored scrambled form -> hash form
};
