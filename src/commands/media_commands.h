#pragma once
// The media commands, every one on the blocking pool so that the thread
// delivering calls never waits for a media tool: probe_media,
// verify_media_inspector and extract_preview_frame are answered there in one
// step; probe_media_batch, extract_preview_audio and extract_photo_thumbnails
// (the clip lists' small stills) run as tasks.

#include <span>
#include <vector>

#include "commands/command_call.h"
#include "commands/command_table.h"
#include "probe/types.h"

namespace tessavolta {

std::span<const CommandRow> media_command_rows();

// Checks that ffprobe starts, then probes the items several at a time
// (probe_batch), sending one ProbeProgressPayload per item in the items'
// order. An inspector
// that does not start gives a list holding only its error, whatever the
// number of items. A progress message that cannot be sent is ignored. An
// item whose path `check` refuses is not probed: its result is "not_allowed"
// with the refusal, and the batch goes on.
std::vector<ProbeResult> probe_media_batch_blocking(const std::vector<ProbeMediaItem>& items, ProgressChannel& channel,
                                                    const PathCheck& check = {});

}  // namespace tessavolta
