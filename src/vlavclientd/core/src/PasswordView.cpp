#include "vlavclientd/PasswordView.h"

#include "vlavclientintf/PasswordForms.h"

using VELTRA::CredentialKey;
using VELTRA::PasswordForms;

PasswordView& PasswordView::instance()
{
    static PasswordView view;
    return view;
}

std::string PasswordView::hashOf(const std::string& stored)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_hashes.find(stored);
    if (it != m_hashes.end())
        return it->second;
    if (m_hashes.size() >= MaxCachedHashes)
        m_hashes.clear();
    // Made under the lock: two readers of a new password get the same text.
    const std::string hash = PasswordForms::HashStoredOptionPassword(stored);
    if (!hash.empty())
        m_hashes.emplace(stored, hash);
    return hash;
}

std::optional<std::string> PasswordView::ForUser(const std::string& text)
{
    const auto shown = PasswordForms::RewritePasswords(
        text, [this](const std::string& key, const std::string& value) -> std::optional<std::string> {
            if (value.empty())
                return value;
            if (key == PasswordForms::OptionPasswordKey()) {
                const std::string hash = hashOf(value);
                // Should no hash be made, the user gets a form no entry matches, never an
                // empty one (which would read as "no options password").
                return hash.empty() ? std::string(PasswordForms::HashPrefix) + "0$$" : hash;
            }
            return PasswordForms::MaskedPassword();
        });
    if (!shown)
        return shown;
    return PasswordForms::Rescramble(*shown, CredentialKey::Get(), CredentialKey::Default());
}

std::optional<std::string> PasswordView::FromUser(const std::string& text)
{
    return PasswordForms::Rescramble(text, CredentialKey::Default(), CredentialKey::Get());
}

std::optional<std::string> PasswordView::KeepUnchanged(const std::string& text, VELTRA::ISettings* stored)
{
    return PasswordForms::KeepStoredPasswords(
        text, [stored](const std::string& key) { return stored ? stored->getString(key, "") : std::string(); });
}
