#pragma once
// The desktop services the plug-ins talk to over the session bus: the
// notification service and the file manager. Blocking calls: run them off
// the main thread.

#include <string>
#include <vector>

namespace tessavolta::platform {

// Whether a notification service owns (or can be started for) its name on
// the session bus.
bool notification_service_available();

// Shows a notification. Throws std::runtime_error when it cannot be sent.
void send_desktop_notification(const std::string& app_name, const std::string& desktop_entry, const std::string& title,
                               const std::string& body);

// Shows each path selected in its folder in the file manager, or opens the
// folder when no file manager offers that. Throws std::runtime_error; when
// neither answers, with no_file_manager_message of the first path's folder.
void reveal_in_file_manager(const std::vector<std::string>& paths);

// The plain words for a reveal that no file manager answered.
std::string no_file_manager_message(const std::string& folder);

// Whether the opener may open a URL: mailto:, tel:, http:// and https:// only.
bool url_may_be_opened(const std::string& url);

// Opens a URL with the desktop's default handler. Throws std::runtime_error,
// also for a URL that url_may_be_opened refuses.
void open_url_with_desktop(const std::string& url);

}  // namespace tessavolta::platform
