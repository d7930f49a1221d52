#pragma once
// What the command handlers ask of the two update modules: the signature-update module
// ("SUPD") and the program-update module ("PUPD"). A handler finds the module with
// IHost::get_module_from_id and views it as this interface:
//
//     auto module = std::dynamic_pointer_cast<IUpdateModule>(host->get_module_from_id(ModuleId::SUPD));
//     if (module)
//         module->Update(IUpdateModule::UserRequest);
//
// "SIGUPDATE" asks SUPD for Update(UserRequest), "SIGUPDATEHQS" for
// Update(ManagementServerRequest), "PGMUPDATE" asks PUPD for Update(UserRequest).
// Both modules answer true; a failed run is recorded in the module's status group
// (CSUS, CPUS), not returned.
//
// Update runs on the caller's thread. The signature-update module returns when its run
// has ended (or at once when the trigger is dropped because an update tool already runs
// or another trigger already waits); the program-update module only queues a run and
// returns at once.

class IUpdateModule {
public:
    enum TriggerType : int {
        NoTrigger = 0,
        UserRequest = 1,             // the user asked ("SIGUPDATE", "PGMUPDATE")
        ManagementServerRequest = 2, // the management server asked ("SIGUPDATEHQS")
    };

    virtual ~IUpdateModule() = default;
    // Whether a newer version is on offer. The program-update module runs a check-only
    // updater run and waits for it; the signature-update module always answers true.
    virtual bool IsUpdateAvailable() = 0;
    virtual bool Update(TriggerType trigger) = 0;
};
