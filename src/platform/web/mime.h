#pragma once
#include <string_view>

namespace tessavolta::platform {

// The Content-Type for a file name, by its extension (case-insensitive);
// "application/octet-stream" for anything unknown.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace tessavolta::platform
