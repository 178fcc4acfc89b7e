#pragma once
// Scripted dialog answers for end-to-end tests. Only a process started for
// automation reads them, and only when TESSAVOLTA_DIALOG_RESPONSES names a
// JSON file; the file is read anew for every dialog:
//   {"open": "/a/path" | ["/a", "/b"] | null, "save": "/a/path" | null, "message": null}
// A kind that the file leaves out answers as a cancelled dialog.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessavolta::platform {

inline constexpr const char* kDialogResponsesVariable = "TESSAVOLTA_DIALOG_RESPONSES";

// The scripted answer for a dialog kind ("open", "save", "message"), or
// nothing when dialogs are not scripted in this process. Throws
// std::runtime_error when the file is set but unreadable.
std::optional<nlohmann::json> scripted_dialog_response(bool automation, const std::string& kind);

}  // namespace tessavolta::platform

namespace tessavolta::platform {

struct FileFilterSpec {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "jpg", "slideshow.json"
};

// A chosen save path with the first filter's first extension added when it
// ends in none of the filters' extensions (compared ignoring case).
std::string with_filter_extension(const std::string& path, const std::vector<FileFilterSpec>& filters);

// Whether a file name ends in "." and one of the extensions, ignoring case.
bool name_has_extension(const std::string& name, const std::vector<std::string>& extensions);

}  // namespace tessavolta::platform
