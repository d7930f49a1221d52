/*
 * Keeps each setting in its own private field behind two overloads of one name: the call without
 * an argument reads, the call with one stores. No setter checks, converts or touches another
 * field, so the setters can run in any order.
 */
#pragma once
// UpdateSetting: how this machine fetches its signature updates (source, schedule,
// update-server account, proxy) as one plain value object. The credentials (Username,
// Password, ProxyUsername, ProxyPassword) are held in their stored, scrambled form;
// whoever uses one unscrambles it. No lock: owners serialise shared access.
#include "vlavclientintf/SettingValueEnums.h"

#include <cstdint>
#include <string>

namespace VELTRA {

class UpdateSetting {
public:
    UpdateSourceEnum UpdateSource() const { return m_updateSource; }
    // The enum has a fixed 32-bit base, so a number outside its names, say 7 cast from a text, is
    // kept and read back unchanged; a switch over it needs a default branch.
    void UpdateSource(UpdateSourceEnum value) { m_updateSource = value; }
    UpdateModeEnum UpdateMode() const { return m_updateMode; }
    void UpdateMode(UpdateModeEnum value) { m_updateMode = value; }
    std::string UpdateTime() const { return m_updateTime; }
    void UpdateTime(const std::string& value) { m_updateTime = value; }
    bool UseAccessData() const { return m_useAccessData; }
    // Switching this off leaves the stored user name and password in place, so switching it on
    // again finds them.
    void UseAccessData(bool value) { m_useAccessData = value; }
    std::string Username() const { return m_username; }
    void Username(const std::string& value) { m_username = value; }
    std::string Password() const { return m_password; }
    void Password(const std::string& value) { m_password = value; }
    std::string Region() const { return m_region; }
    void Region(const std::string& value) { m_region = value; }
    bool UseProxy() const { return m_useProxy; }
    void UseProxy(bool value) { m_useProxy = value; }
    std::string ProxyAddress() const { return m_proxyAddress; }
    void ProxyAddress(const std::string& value) { m_proxyAddress = value; }
    std::uint32_t ProxyPort() const { return m_proxyPort; }
    // No range check: 70000 is kept as it is, and narrowing it to 16 bits later would give 4464.
    void ProxyPort(std::uint32_t value) { m_proxyPort = value; }
    std::string ProxyUsername() const { return m_proxyUsername; }
    void ProxyUsername(const std::string& value) { m_proxyUsername = value; }
    std::string ProxyPassword() const { return m_proxyPassword; }
    void ProxyPassword(const std::string& value) { m_proxyPassword = value; }
    std::string MultiDeviceURL() const { return m_multiDeviceURL; }
    void MultiDeviceURL(const std::string& value) { m_multiDeviceURL = value; }
    std::string Language() const { return m_language; }
    void Language(const std::string& value) { m_language = value; }

private:
    // A new object stands for hourly updates from the update servers, with account and proxy
    // switched off.
    UpdateSourceEnum m_updateSource = UPDATE_SOURCE_UPDATE_SERVERS;
    UpdateModeEnum m_updateMode = UPDATE_MODE_HOURLY;
    std::string m_updateTime;
    bool m_useAccessData = false;
    std::string m_username;
    std::string m_password;
    std::string m_region;
    bool m_useProxy = false;
    std::string m_proxyAddress;
    // 0 until set, so an explicit 0 looks the same as no port.
    std::uint32_t m_proxyPort = 0;
    std::string m_proxyUsername;
    std::string m_proxyPassword;
    std::string m_multiDeviceURL;
    std::string m_language;
};

} // namespace VELTRA
