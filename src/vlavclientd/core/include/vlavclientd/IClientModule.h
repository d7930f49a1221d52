#pragma once
// A module of the client daemon: created by a factory of the module registry, owned by
// the host, initialised, stopped, and told when settings it depends on have changed.
class IHost;

// Why a settings-change notice was sent: 0 after a command stored new settings, 1 when
// the scan module asks the signature update to run. The receiver interprets the value.
enum REASON_ENUM : int {
    REASON_SETTINGS_STORED = 0,
    REASON_FORCE_UPDATE = 1,
};

class IClientModule {
public:
    virtual ~IClientModule() = default;
    // Takes the host, reads its settings, starts its threads and scheduled items.
    virtual void init(IHost* host) = 0;
    // Ends its threads and removes its scheduled items.
    virtual void stop() = 0;
    virtual unsigned int get_type_id() = 0;
    // Called on the sender's thread: must be safe from any thread.
    virtual void settings_changed(unsigned int from, REASON_ENUM reason, void* data) = 0;
    virtual bool is_installed() { return true; }
    virtual bool load_setting() { return true; }
    virtual bool save_setting() { return true; }
};
