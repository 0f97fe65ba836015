#pragma once

// One entry per module of the built-in services, each in its own file. Called on a worker thread.

#include "services/service_call.h"

namespace kestrova::services {

void run_app_service(ServiceCall&);
void run_process_service(ServiceCall&);
void run_notification_service(ServiceCall&);
void run_dialog_service(ServiceCall&);
void run_shell_service(ServiceCall&);
void run_window_service(ServiceCall&);
void run_event_service(ServiceCall&);
void run_fs_service(ServiceCall&);
void run_http_service(ServiceCall&);
void run_os_service(ServiceCall&);
void run_path_service(ServiceCall&);
void run_clipboard_service(ServiceCall&);
void run_global_shortcut_service(ServiceCall&);

} // namespace kestrova::services
