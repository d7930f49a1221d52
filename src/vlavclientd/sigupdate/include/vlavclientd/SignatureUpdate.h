#pragma once
// The worker of the signature-update module: one run finds the engines that take part,
// drops those whose signatures the management server reports as current, runs the
// update tool `vlavupdate` once per remaining engine from the update source the settings
// name, records the outcome in the daemon's signature-update status (CSUS) and posts
// SignaturesUpdated when an engine's version changed. It also asks the update server
// whether newer signatures exist for one engine kind (IsUpdateAvailable).
//
// The tool gets the update-server account and proxy credentials in the environment
// (VELTRA::ChildCredentials), scrambled as the settings keep them, never on its command
// line. A tool that fails is recorded as failed with the code it printed, or 102 when it
// printed none that can be read, ended by a signal or ran past the time limit; it is
// never recorded as success.
#include "vlavclientd/IHost.h"
#include "vlavclientd/SignatureUpdateDataBase.h"
#include "vlavcommon/ChildProcess.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <memory>
#include <string>

class SignatureUpdate {
public:
    // Run results, stored as "Status" of the engines' CSUS elements; any other value is
    // the result code the update tool printed.
    static constexpr int ResultDone = 2;          // the step succeeded, or there was nothing to do
    static constexpr int ResultNotConnected = 100; // the management server is the only source and not connected
    static constexpr int ResultNothingToDo = 101;  // no engine needs new signatures (stored as 2)
    static constexpr int ResultFailed = 102;       // no tool, no usable source or account, or the tool failed
                                                   // without a readable result code
    // "Status" of element 0 while a user-requested update is starting.
    static constexpr int StatusStarting = 99;

    explicit SignatureUpdate(IHost* host, const SigUpdateOptions& options = SigUpdateOptions());

    // Asks a running update tool to end (SIGTERM); no tool starts after it.
    void Stop();
    // One run; `refreshStatus` forces the status time stamps to be renewed.
    bool SigUpdate(bool refreshStatus, bool orderedByManagementServer);
    // Removes the engines whose signatures are current: 2 (engines remain), 100 or 101.
    int EngineUpdateAvailableCheck(EngineList& engines);
    // True when the update server offers newer signatures for that engine kind; its
    // answer goes into the engine's "Status".
    bool IsUpdateAvailable(UpdateType type);
    void RetrieveSignatureVersion();
    // One run of the update tool for one engine section.
    int CallVlAVupdate(const std::string& engine, VELTRA::UpdateSourceEnum source);
    // Writes a run result into every element of the status, and with a success its time
    // as the last successful update.
    void SetStatus(std::shared_ptr<VELTRA::ISettings>& status, int value, bool refresh);
    // Takes account, language and proxy from the settings; true when the user name or
    // the password is empty.
    bool EmptyUserNameOrPassword(SignatureUpdateDataBase& settings);

    // The result a failing tool's output gives: the printed number, or 102 when the text
    // is no number or one that would read as one of the daemon's own results.
    static int ResultFromOutput(const std::string& output);

private:
    SignatureUpdateDataBase settingsView() const;

    IHost* m_host;
    std::shared_ptr<ISettingsManager> m_settings;
    SigUpdateOptions m_options;
    std::string m_userName;
    std::string m_password;
    std::string m_region;
    std::string m_language;
    std::string m_proxyHost;
    std::string m_proxyPort;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    Poco::Mutex m_checkLock;
    VELTRA::ChildProcess m_tool;
    std::atomic<bool> m_stopped{false};
    Poco::Logger& m_logger;
};
