#include "qtcommon/OptionsPassword.h"

#include "vlavcommon/UglyCryptor.h"

bool OptionsPassword::Matches(const std::string& stored, const QString& entered)
{
    // The configuration keeps the password scrambled (reversibly), as UTF-8 text.
    const QString expected =
        stored.empty() ? QString() : QString::fromUtf8(VELTRA::UglyCryptor::Decrypt(stored).c_str());
    return entered == expected;
}
