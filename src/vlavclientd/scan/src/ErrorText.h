#pragma once
// The text of an exception for a log line: a framework exception's full text (what()
// gives only its name).
#include <Poco/Exception.h>

#include <exception>
#include <string>

inline std::string ErrorText(const std::exception& e)
{
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&e))
        return poco->displayText();
    return e.what();
}
