#pragma once
// The three-letter language codes of the update and management servers.
#include <string>

class QORLanguageCode {
public:
    // Maps an ISO language or locale code ("de", "en_US", "zh_Hans_CN", ...)
    // to the servers' code by its leading language and region; unknown or too
    // short codes give "ENG". Case-sensitive.
    static std::string ISO2QORLangCode(const std::string& code);
};
