#pragma once
// A module of the client daemon or of the management agent: created by a factory of the
// module registry, owned by the host, initialised, stopped, and told when settings it
// depends on have changed. Both programs share this framework; each has its own host.
class IHost;

// Why a settings-change notice was sent. The receiver interprets the value; the two
// programs give some numbers different meanings.
enum REASON_ENUM : int {
    // Client daemon: a command stored new settings.
    REASON_SETTINGS_STORED = 0,
    // Client daemon: the scan module asks the signature update to run.
    REASON_FORCE_UPDATE = 1,
    // Management agent: synchronise with the management server at the next wake (or, from
    // the program update, send the machine information at once).
    REASON_SYNC_REQUEST = 1,
    // Management agent: the management server asks for the module's uninstallation.
    REASON_UNINSTALL_REQUEST = 2,
    // Management agent: the management server marks the module activated.
    REASON_ACTIVATION = 4,
    // Management agent: the main server's address in the connection file changed.
    REASON_SERVER_CHANGED = 6,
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
