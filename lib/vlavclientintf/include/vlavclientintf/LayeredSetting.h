#pragma once
// LayeredSetting: a read-through view of two settings objects of the same shape, the
// upper layer (local values) over the lower layer (the management server's values).
// Reads take a key's value from the upper layer when it is filled there and fall back to
// the lower layer; writes go to the upper layer only; the text form is the upper layer's.
// The layers are shared, not copied. A view is never loaded from text (fromString
// refuses every text): the owners of the layers load them.
//
// Thread safety: the view holds its two layer pointers under its own mutex and takes a
// snapshot of them at the start of every call, then calls the layers without holding
// it; replacing a layer with setSettingByPos is therefore safe while other threads read
// through the view (a call already running finishes on the layers it started with). The
// layers' own locks make each forwarded call safe.
#include "vlavclientintf/ISettings.h"

#include <mutex>

namespace VELTRA {

class LayeredSetting : public ISettings {
public:
    LayeredSetting(std::shared_ptr<ISettings> lower, std::shared_ptr<ISettings> upper);

    std::shared_ptr<ISettings> makeISetting() override;
    std::string getName() const override;
    std::string getFullName() const override;
    std::vector<std::string> getFieldNames() const override;
    bool isFilled(const std::string& key) override;
    std::vector<std::string> getFilledElemNames() override;
    Poco::Any getAny(const std::string& key, Poco::Any defaultValue) override;
    int getKeyType(const std::string& key) const override;

    std::string getString(const std::string& key, const std::string& defaultValue) override;
    long long getInt64(const std::string& key, long long defaultValue) override;
    int getInt32(const std::string& key, int defaultValue) override;
    unsigned long long getUInt64(const std::string& key, unsigned long long defaultValue) override;
    unsigned int getUInt32(const std::string& key, unsigned int defaultValue) override;
    double getDouble(const std::string& key, double defaultValue) override;
    bool getBool(const std::string& key, bool defaultValue) override;
    unsigned int getEnum(const std::string& key, unsigned int defaultValue) override;

    void setString(const std::string& key, const std::string& value) override;
    void setInt32(const std::string& key, const int& value) override;
    void setInt64(const std::string& key, const long long& value) override;
    void setUInt32(const std::string& key, const unsigned int& value) override;
    void setUInt64(const std::string& key, const unsigned long long& value) override;
    void setDouble(const std::string& key, const double& value) override;
    void setBool(const std::string& key, bool value) override;
    void setEnum(const std::string& key, const int& value) override;

    std::shared_ptr<ISettings> getElem(const std::string& key, bool flag) override;
    std::shared_ptr<ISettings> addElem(const std::string& key) override;
    bool removeElem(const std::string& key) override;
    bool isRepeated(const std::string& key) const override;
    std::size_t getRepeatedElemCount(const std::string& key) override;
    std::shared_ptr<ISettings> getRepeatedElem(const std::string& key, unsigned long index) override;
    std::shared_ptr<ISettings> addRepeatedElem(const std::string& key) override;
    bool removeLastRepeatedElem(const std::string& key) override;
    bool swapRepeatedElem(const std::string& key, int, int) override;
    std::shared_ptr<ISettings> getSettingByPos(int pos) override;
    // Position 0 replaces the lower layer, 1 the upper layer (an empty pointer removes it).
    void setSettingByPos(std::shared_ptr<ISettings> setting, int pos) override;
    std::size_t getSettingsCount() override;
    bool hasKey(const std::string& key) const override;

    std::string debugString() override;
    void remove(const std::string& key) override;
    std::string toString() override;
    void toString(std::string& out) override;
    // Always false; nothing changes.
    bool fromString(const std::string& text) override;

private:
    struct Layers {
        std::shared_ptr<ISettings> lower;
        std::shared_ptr<ISettings> upper;
    };
    Layers layers() const;
    // The layer that decides a read of `key`: the upper one when filled there, else the
    // lower one when filled there, else none.
    std::shared_ptr<ISettings> deciding(const std::string& key) const;

    std::shared_ptr<ISettings> m_lower;
    std::shared_ptr<ISettings> m_upper;
    mutable std::mutex m_mutex;
};

} // namespace VELTRA
