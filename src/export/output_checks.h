#pragma once
// Checks of an export's output path made before anything is encoded, so that
// an export can never write somewhere its caller did not name plainly, nor
// replace or delete one of the files it reads.

#include <optional>
#include <string>
#include <string_view>

#include "export/request/request.h"

namespace tessavolta {

// The form of the output path: no NUL character (the system would stop the
// name there and write to another file), absolute, and naming a file (not
// ending in a separator, "." or "..", and not an existing folder), and
// absent or a regular file (never a device node, named pipe or socket). The
// refusal's message, or nothing.
std::optional<std::string> output_path_form_error(std::string_view output_path);

// Whether the output, or its partial twin (deleted before the run and renamed
// at its end), is one of the request's media files: the same file by device
// and inode, however the path reaches it (".." parts, symbolic or hard
// links). The refusal's message naming the media file, or nothing.
std::optional<std::string> output_replaces_input_error(const RunExportRequest& request);

}  // namespace tessavolta
