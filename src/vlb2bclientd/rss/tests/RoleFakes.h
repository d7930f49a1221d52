/*
 * Lets a role module run without a network, a server process or the real host. The module asks
 * RecordingHost for the connection module by id, gets FakeConnectionModule, and posts through its
 * one FakeConnector; requests to the scan server end in FakeScanServer, which looks its answers up
 * by request word. Tests script the fakes through public members and read back what was recorded.
 * A mutex in each recording class guards its records, as a module may call from a thread of its
 * own.
 */
#pragma once
// Stand-ins the role modules' tests share: a host that records notices, a connection
// module whose connector records posts, and a scriptable local scan server.
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/IB2BModule.h"
#include "vlb2bclientd/RoleSupport.h"

#include "clientmodule/IHost.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace RoleTest {

class FakeConnector : public VELTRA::IConnectorWrapper {
public:
    int Post(const char* path, const std::string& body) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the outcome is decided, so a post that throws or gets an error status
        // can still be found with bodies().
        posts.push_back({path, body});
        if (throwing)
            throw std::runtime_error("connection lost");
        return status;
    }
    // Send and Get fail with 500 and leave their output strings as they were.
    int Send(const char*, const std::string&, std::string&, const char*) override { return 500; }
    int Get(const char*, std::string&) override { return 500; }
    std::string Ip() override { return "192.0.2.7"; }

    // The bodies posted to `path`, parsed as `Message`.
    template <typename Message>
    std::vector<Message> bodies(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Message> out;
        for (const auto& [p, body] : posts) {
            Message m;
            // A body that does not parse as Message is left out, so a malformed post shows up as a
            // missing one in the tests' counts.
            if (p == path && m.ParseFromString(body))
                out.push_back(m);
        }
        return out;
    }

    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> posts;
    int status = 200;
    bool throwing = false;
};

class FakeConnectionModule : public IClientModule, public B2B::IB2BModule {
public:
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return B2B::ModuleId::HQSC; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    bool sync_setting() override { return true; }
    bool update_setting(const B2B::ConfRespMsg&) override { return true; }
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return connector; }

    // Made with the module and handed out by every Connection() call, so a test can set its status
    // beforehand and sees all posts in one place.
    std::shared_ptr<FakeConnector> connector = std::make_shared<FakeConnector>();
};

class RecordingHost : public IHost {
public:
    std::shared_ptr<ISettingsManager> get_settings_manager() override { return {}; }
    std::shared_ptr<IClientModule> get_module_from_id(unsigned int id) override
    {
        for (auto& m : modules)
            if (m->get_type_id() == id)
                return m;
        return {};
    }
    bool notify_modules(unsigned int from, unsigned int to, REASON_ENUM reason, void*) override
    {
        // The notice is kept but not passed on to the module it names, and its data pointer is
        // dropped.
        std::lock_guard<std::mutex> lock(mutex);
        notices.push_back({from, to, reason});
        return true;
    }
    Poco::TaskManager& GlobalTaskManager() override { return taskManager; }
    Poco::ThreadPool& GlobalThreadPool() override { return pool; }
    std::size_t getAllModules(std::vector<std::shared_ptr<IClientModule>>& out) override
    {
        // Appends to what the caller's vector already holds; the result counts only the host's own
        // modules.
        out.insert(out.end(), modules.begin(), modules.end());
        return modules.size();
    }
    std::size_t noticeCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices.size();
    }

    struct Notice {
        unsigned int from, to;
        REASON_ENUM reason;
    };
    std::mutex mutex;
    std::vector<Notice> notices;
    std::vector<std::shared_ptr<IClientModule>> modules;
    Poco::ThreadPool pool{1, 2};
    // Declared after pool because it keeps a reference to it: the pool has to be built first and
    // destroyed last.
    Poco::TaskManager taskManager{pool};
};

class FakeScanServer : public B2B::IScanServerLink {
public:
    std::string RemoteServerIpPort() override { return answer("remoteserveripport"); }
    std::string RemoteScanFail() override { return answer("remotescanfail"); }
    std::string Statistics() override { return answer("statistics"); }
    void ClearStatistics() override { answer("clearstatistics"); }
    std::string keyListChanged() override { return answer("keylistchanged"); }
    // The file is part of the recorded word, so count("reload:" + file) counts the reloads of one
    // file.
    std::string reload(const std::string& file) override { return answer("reload:" + file); }

    // Counts exact matches, with or without a scripted answer.
    int count(const std::string& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& r : requests)
            n += r == request;
        return n;
    }

    std::mutex mutex;
    std::map<std::string, std::string> answers;
    std::vector<std::string> requests;

private:
    std::string answer(const std::string& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
        auto it = answers.find(request);
        // A request with no scripted answer gets an empty string, which for the listening address
        // means that the role is off. find() adds no entry to answers, as operator[] would.
        return it == answers.end() ? std::string() : it->second;
    }
};

} // namespace RoleTest
