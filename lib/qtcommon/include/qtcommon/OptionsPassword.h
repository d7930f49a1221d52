#pragma once
// The one check of an entered options password against the form in which the client
// configuration hands it to the GUI ("OptionPassword"): the dialog, the main window's
// lock and the tray all ask here, so a change of that stored form is made in one place.
#include <QString>

#include <string>

class OptionsPassword {
public:
    // True when `entered` is the password `stored` stands for (exact, case-sensitive).
    // No password stored: only an empty entry matches.
    static bool Matches(const std::string& stored, const QString& entered);
    // Whether a password is set at all.
    static bool IsSet(const std::string& stored) { return !stored.empty(); }
};
