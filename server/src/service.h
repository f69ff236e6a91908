#pragma once
// emblem-server as a system service: readiness and reload reported to the service manager
// (sd_notify; nothing happens when it was not started by one), the settings read again on
// SIGHUP, and the open-file limit fitted to the connections the settings allow.
#include <string>
#include <vector>

#include "settings.h"

namespace emblem::server {

/// Tells the service manager one state line ("READY=1", "RELOADING=1", "STOPPING=1",
/// "STATUS=...", several joined by newlines). Does nothing outside a service manager.
void notify_service_manager(const std::string& state);

/// The settings that differ between the running and the freshly read ones but only take effect
/// at the next start, by their names in the settings file.
std::vector<std::string> changes_needing_restart(const Settings& running, const Settings& fresh);

/// The connections the server can hold with `open_files` descriptors, keeping some for the
/// store, the log and the listener.
long long connections_that_fit(long long open_files);

/// Raises the soft open-file limit to the hard one. When the settings file does not name
/// max_connections, lowers the default to what the limit allows (the server would refuse the
/// connections past it anyway); a warning is left for a max_connections the operator chose.
void fit_open_files(Settings& settings);

}   // namespace emblem::server
