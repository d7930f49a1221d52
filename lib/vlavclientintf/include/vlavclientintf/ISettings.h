#pragma once
// ISettings: the one abstraction through which every client program reads, changes,
// stores and transmits settings. An object answers typed reads and writes by key name,
// may consist of parts reachable by position, may hold repeated elements reachable by
// index, and converts itself to and from one text (toString / fromString).
//
// Objects are always handled through std::shared_ptr<ISettings>; composites share their
// parts with callers (a part handed out by position is the same object, not a copy).
//
// Thread safety: the interface itself holds no state. Every implementation in this
// library makes single calls on one object safe from any number of threads; how each
// one does it is stated in its own header. Settings structures must be acyclic (no
// object may contain itself, directly or through its parts), because a composite holds
// its own lock while it calls into its parts.
#include <Poco/Any.h>
#include <Poco/Exception.h>

#include <memory>
#include <string>
#include <vector>

namespace VELTRA {

class ISettings {
public:
    virtual ~ISettings() = default;

    // A new object of the same class made from the same construction data.
    virtual std::shared_ptr<ISettings> makeISetting() = 0;

    virtual std::string getName() const = 0;
    virtual std::string getFullName() const = 0;
    virtual std::vector<std::string> getFieldNames() const = 0;
    virtual bool isFilled(const std::string& key) = 0;
    virtual std::vector<std::string> getFilledElemNames() = 0;
    virtual Poco::Any getAny(const std::string& key, Poco::Any defaultValue) = 0;
    virtual int getKeyType(const std::string& key) const = 0;

    virtual std::string getString(const std::string& key, const std::string& defaultValue) = 0;
    virtual long long getInt64(const std::string& key, long long defaultValue) = 0;
    virtual int getInt32(const std::string& key, int defaultValue) = 0;
    virtual unsigned long long getUInt64(const std::string& key, unsigned long long defaultValue) = 0;
    virtual unsigned int getUInt32(const std::string& key, unsigned int defaultValue) = 0;
    virtual double getDouble(const std::string& key, double defaultValue) = 0;
    virtual bool getBool(const std::string& key, bool defaultValue) = 0;
    virtual unsigned int getEnum(const std::string& key, unsigned int defaultValue) = 0;

    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setInt32(const std::string& key, const int& value) = 0;
    virtual void setInt64(const std::string& key, const long long& value) = 0;
    virtual void setUInt32(const std::string& key, const unsigned int& value) = 0;
    virtual void setUInt64(const std::string& key, const unsigned long long& value) = 0;
    virtual void setDouble(const std::string& key, const double& value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setEnum(const std::string& key, const int& value) = 0;

    virtual std::shared_ptr<ISettings> getElem(const std::string& key, bool) = 0;
    virtual std::shared_ptr<ISettings> addElem(const std::string& key) = 0;
    virtual bool removeElem(const std::string& key) = 0;
    virtual bool isRepeated(const std::string& key) const = 0;
    virtual std::size_t getRepeatedElemCount(const std::string& key) = 0;
    virtual std::shared_ptr<ISettings> getRepeatedElem(const std::string& key, unsigned long index) = 0;
    virtual std::shared_ptr<ISettings> addRepeatedElem(const std::string& key) = 0;
    virtual bool removeLastRepeatedElem(const std::string& key) = 0;
    virtual bool swapRepeatedElem(const std::string& key, int, int) = 0;

    virtual std::shared_ptr<ISettings> getSettingByPos(int pos) = 0;
    virtual void setSettingByPos(std::shared_ptr<ISettings> setting, int pos) = 0;
    virtual std::size_t getSettingsCount() = 0;

    virtual bool hasKey(const std::string& key) const = 0;

    // The defaults below throw Poco::NotImplementedException whose message is the
    // operation's name directly followed by "not implemented" (code 0).
    virtual bool checkPresence(const std::string& key) const;

    virtual long long getRepeatedInt64(const std::string& key, unsigned int index, long long defaultValue);
    virtual int getRepeatedInt32(const std::string& key, unsigned int index, int defaultValue);
    virtual unsigned long long getRepeatedUInt64(const std::string& key, unsigned int index,
                                                 unsigned long long defaultValue);
    virtual unsigned int getRepeatedUInt32(const std::string& key, unsigned int index, unsigned int defaultValue);
    virtual float getRepeatedFloat(const std::string& key, unsigned int index, float defaultValue);
    virtual double getRepeatedDouble(const std::string& key, unsigned int index, double defaultValue);
    virtual bool getRepeatedBool(const std::string& key, unsigned int index, bool defaultValue);
    virtual std::string getRepeatedString(const std::string& key, unsigned int index,
                                          const std::string& defaultValue);
    virtual unsigned int getRepeatedEnum(const std::string& key, unsigned int index, unsigned int defaultValue);

    virtual void addRepeatedInt64(const std::string& key, const long long& value);
    virtual void addRepeatedInt32(const std::string& key, const int& value);
    virtual void addRepeatedUInt64(const std::string& key, const unsigned long long& value);
    virtual void addRepeatedUInt32(const std::string& key, const unsigned int& value);
    virtual void addRepeatedFloat(const std::string& key, const float& value);
    virtual void addRepeatedDouble(const std::string& key, const double& value);
    virtual void addRepeatedBool(const std::string& key, bool value);
    virtual void addRepeatedString(const std::string& key, const std::string& value);
    virtual void addRepeatedEnum(const std::string& key, const int& value);

    virtual void setRepeatedInt64(const std::string& key, unsigned int index, const long long& value);
    virtual void setRepeatedInt32(const std::string& key, unsigned int index, const int& value);
    virtual void setRepeatedUInt64(const std::string& key, unsigned int index, const unsigned long long& value);
    virtual void setRepeatedUInt32(const std::string& key, unsigned int index, const unsigned int& value);
    virtual void setRepeatedFloat(const std::string& key, unsigned int index, const float& value);
    virtual void setRepeatedDouble(const std::string& key, unsigned int index, const double& value);
    virtual void setRepeatedBool(const std::string& key, unsigned int index, const bool& value);
    virtual void setRepeatedString(const std::string& key, unsigned int index, const std::string& value);
    virtual void setRepeatedEnum(const std::string& key, unsigned int index, const unsigned int& value);

    // A readable dump for logs; "NOTIMPLEMENTED" unless an implementation has one.
    virtual std::string debugString();

    virtual void remove(const std::string& key) = 0;
    virtual std::string toString() = 0;
    virtual void toString(std::string& out) = 0;
    virtual bool fromString(const std::string& text) = 0;
};

} // namespace VELTRA
