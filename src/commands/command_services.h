#pragma once
// The lasting state the system's commands share, owned by whoever takes
// the calls (the app's command handler, a test, the command-line tool) and
// handed to every handler: the export session that run_export claims and
// cancel_export stops. It must outlive every call it serves, the tasks on
// the blocking pool included.

#include "export/session.h"

namespace tessavolta {

struct CommandServices {
  ExportSession export_session;
};

}  // namespace tessavolta
