#pragma once
// The preview's sound files are a cache: each window the page asks for is
// written once and read back at once, so only the newest are worth keeping.
// Their folder is held to a size cap (the oldest go first), and files left by
// earlier runs are removed when the program starts.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessavolta {

// Every sound file's name begins so, in the preview folder.
inline constexpr std::string_view kPreviewAudioPrefix = "slideshow-preview-audio-";

// Well above what the windows near the playheads of one project take (a
// window of 20 s is under 4 MB), far below a single whole-file soundtrack.
inline constexpr std::uint64_t kPreviewAudioCacheBytes = std::uint64_t{256} * 1024 * 1024;

// Removes the least recently written sound files in `dir` until those left
// take at most `cap_bytes`; the file named `keep` (the one just made) stays
// whatever its size. Files that vanish meanwhile are passed over.
void trim_preview_audio_cache(const std::string& dir, std::string_view keep, std::uint64_t cap_bytes);

// Removes from `dir` the sound files of runs that are over: whole-file
// sounds, windows and unfinished files whose process no longer runs.
// Windows of other running instances are left alone.
void clear_earlier_preview_audio(const std::string& dir);

// The same, in the preview folder of this user, when it exists.
void clear_earlier_preview_audio();

}  // namespace tessavolta
