#pragma once
// The check the bridge puts on the page's calls of the system's commands:
// a media file they read must lie inside the asset scope, a file they write
// must have been granted (the export's save dialog grants it). The rules are
// those of the file-system plug-in, so the page can reach no path through a
// system command that it could not reach through the file system.

#include "commands/command_call.h"
#include "platform/access/asset_scope.h"
#include "platform/plugins/file_grants.h"

namespace tessavolta::platform {

// Both must outlive the check.
PathCheck page_path_check(const AssetScope& scope, const FileGrants& grants);

}  // namespace tessavolta::platform
