/*
 * Gives the ISettings operations on presence and on indexed values a body that throws
 * Poco::NotImplementedException. A kind of settings without its own version of one of them
 * therefore fails at the call instead of returning a value that looks real. debugString is the
 * exception and returns a fixed text.
 */
#include "vlavclientintf/ISettings.h"

namespace VELTRA {

namespace {
// noreturn lets the callers that have a return type end without a return statement. The operation
// name is passed by hand and ends up in the exception text, so a new method must pass its own
// name.
[[noreturn]] void notImplemented(const char* operation)
{
    throw Poco::NotImplementedException(std::string(operation) + "not implemented", 0);
}
} // namespace

bool ISettings::checkPresence(const std::string&) const { notImplemented("checkPresence"); }

// The last argument, the default, is not returned: a caller that counts on it for a missing value
// gets the exception instead. Index and key are not looked at, so even a valid pair throws.
long long ISettings::getRepeatedInt64(const std::string&, unsigned int, long long) { notImplemented("getRepeatedInt64"); }
int ISettings::getRepeatedInt32(const std::string&, unsigned int, int) { notImplemented("getRepeatedInt32"); }
unsigned long long ISettings::getRepeatedUInt64(const std::string&, unsigned int, unsigned long long)
{
    notImplemented("getRepeatedUInt64");
}
unsigned int ISettings::getRepeatedUInt32(const std::string&, unsigned int, unsigned int)
{
    notImplemented("getRepeatedUInt32");
}
float ISettings::getRepeatedFloat(const std::string&, unsigned int, float) { notImplemented("getRepeatedFloat"); }
double ISettings::getRepeatedDouble(const std::string&, unsigned int, double) { notImplemented("getRepeatedDouble"); }
bool ISettings::getRepeatedBool(const std::string&, unsigned int, bool) { notImplemented("getRepeatedBool"); }
std::string ISettings::getRepeatedString(const std::string&, unsigned int, const std::string&)
{
    notImplemented("getRepeatedString");
}
unsigned int ISettings::getRepeatedEnum(const std::string&, unsigned int, unsigned int) { notImplemented("getRepeatedEnum"); }

// Nothing is stored before the throw, so a caller that catches it finds the object unchanged.
void ISettings::addRepeatedInt64(const std::string&, const long long&) { notImplemented("addRepeatedInt64"); }
void ISettings::addRepeatedInt32(const std::string&, const int&) { notImplemented("addRepeatedInt32"); }
void ISettings::addRepeatedUInt64(const std::string&, const unsigned long long&) { notImplemented("addRepeatedUInt64"); }
void ISettings::addRepeatedUInt32(const std::string&, const unsigned int&) { notImplemented("addRepeatedUInt32"); }
void ISettings::addRepeatedFloat(const std::string&, const float&) { notImplemented("addRepeatedFloat"); }
void ISettings::addRepeatedDouble(const std::string&, const double&) { notImplemented("addRepeatedDouble"); }
void ISettings::addRepeatedBool(const std::string&, bool) { notImplemented("addRepeatedBool"); }
void ISettings::addRepeatedString(const std::string&, const std::string&) { notImplemented("addRepeatedString"); }
void ISettings::addRepeatedEnum(const std::string&, const int&) { notImplemented("addRepeatedEnum"); }

// As with the getters, the throw does not depend on the index: it does not mean that the index was
// out of range.
void ISettings::setRepeatedInt64(const std::string&, unsigned int, const long long&) { notImplemented("setRepeatedInt64"); }
void ISettings::setRepeatedInt32(const std::string&, unsigned int, const int&) { notImplemented("setRepeatedInt32"); }
void ISettings::setRepeatedUInt64(const std::string&, unsigned int, const unsigned long long&)
{
    notImplemented("setRepeatedUInt64");
}
void ISettings::setRepeatedUInt32(const std::string&, unsigned int, const unsigned int&)
{
    notImplemented("setRepeatedUInt32");
}
void ISettings::setRepeatedFloat(const std::string&, unsigned int, const float&) { notImplemented("setRepeatedFloat"); }
void ISettings::setRepeatedDouble(const std::string&, unsigned int, const double&) { notImplemented("setRepeatedDouble"); }
void ISettings::setRepeatedBool(const std::string&, unsigned int, const bool&) { notImplemented("setRepeatedBool"); }
void ISettings::setRepeatedString(const std::string&, unsigned int, const std::string&)
{
    notImplemented("setRepeatedString");
}
void ISettings::setRepeatedEnum(const std::string&, unsigned int, const unsigned int&) { notImplemented("setRepeatedEnum"); }

// Returns a text instead of throwing, so logging an object without its own version does not break
// the caller. A LayeredSetting whose upper layer has no version of its own gives this text too.
std::string ISettings::debugString() { return "NOTIMPLEMENTED"; }

} // namespace VELTRA
