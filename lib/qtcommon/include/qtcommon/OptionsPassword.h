#pragma once
// The one check of an entered options password against the form in which the client
// daemon hands it to the GUI ("OptionPassword" of the client configuration): scrambled
// as stored for root, a salted hash for every other user. The dialog, the main window's
// lock and the tray all ask here.
#include <QString>

#include <string>

class OptionsPassword {
public:
    // True when `entered` is the password `stored` (as received) stands for: exact and
    // case-sensitive. No password stored: only an empty entry matches.
    static bool Matches(const std::string& stored, const QString& entered);
    // Whether a password is set at all.
    static bool IsSet(const std::string& stored) { return !stored.empty(); }
};
