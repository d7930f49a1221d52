#pragma once
// The kinds of settings object the client daemon keeps in its groups, each built empty.
#include "vlavclientintf/ISettings.h"

#include <memory>
#include <string>

namespace VELTRA::ClientSettingsGroups {

// Client configuration: management-server information, user permissions, monitor state.
std::shared_ptr<ISettings> NewClientConfiguration();
// A scan profile whose ProfileID is `name` (no ProfileID when `name` is empty).
std::shared_ptr<ISettings> NewScanProfile(const std::string& name);
// Update settings: source and schedule, update account, proxy.
std::shared_ptr<ISettings> NewUpdateSettings();
// Update status, one element per engine.
std::shared_ptr<ISettings> NewUpdateStatusList();
// Update status of one program (a flat table).
std::shared_ptr<ISettings> NewUpdateStatus();
// Status values of the client.
std::shared_ptr<ISettings> NewClientStatus();

} // namespace VELTRA::ClientSettingsGroups
