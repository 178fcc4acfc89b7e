#pragma once
// The system's command dispatcher: the seven commands the web interface calls
// by their plain names (probe_media, run_export, …).

#include "commands/command_call.h"

namespace tessavolta {

// Takes the call and answers it (resolve or reject, once, from any thread)
// when it names one of the system's commands; answers false, without touching
// the call, for any other name. Called on a worker thread.
bool dispatch_command(CommandCall call);

}  // namespace tessavolta
