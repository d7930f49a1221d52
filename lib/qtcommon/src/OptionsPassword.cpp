#include "qtcommon/OptionsPassword.h"

#include "vlavclientintf/PasswordForms.h"

bool OptionsPassword::Matches(const std::string& stored, const QString& entered)
{
    // Root receives the password scrambled as stored, every other user a salted hash of
    // it; the settings library checks both forms.
    const QByteArray utf8 = entered.toUtf8();
    return VELTRA::PasswordForms::CheckOptionPassword(std::string(utf8.constData(), utf8.size()), stored);
}
