#pragma once
// Which program file runs when the core asks for one of its media tools
// (ffprobe, ffmpeg). Nothing is cached: every tool run asks again, so a
// changed variable or a newly installed side-car tool counts at once.

#include <string>
#include <string_view>

namespace tessavolta {

// Processor and system of this build; side-car tools shipped beside the
// executable carry it as a suffix ("ffmpeg-x86_64-unknown-linux-gnu").
inline constexpr std::string_view kBuildTargetTriple = TESSAVOLTA_TARGET_TRIPLE;

inline constexpr const char* kFfprobePathVariable = "SLIDESHOW_FFPROBE_PATH";
inline constexpr const char* kFfmpegPathVariable = "SLIDESHOW_FFMPEG_PATH";

// The path to run for `tool`, first match wins:
//  1. the variable's value, unchanged, when it is set, valid UTF-8 and not
//     blank (the file itself is not looked at);
//  2. "<tool>-<triple>", then "<tool>", beside the running executable, when
//     its metadata can be read (a directory counts too);
//  3. the bare tool name, for a search along PATH when it is started.
// Never fails; reads only the environment and file metadata.
std::string resolve_media_binary(std::string_view tool, const char* env_var);

// The argument that names a media file on a tool's command line. Absolute
// paths go through unchanged; anything else is pinned to the file protocol
// so that a name such as "-version" or "http:…" cannot turn into an option
// or a network address.
std::string media_path_argument(const std::string& path);

}  // namespace tessavolta
