#pragma once
// A text written in parts. One command message may hold at most 16 MiB, and
// a project of tens of thousands of clips prints a longer file than that: the
// page sends such a text in parts ("start", "middle"..., "end"), and only the
// whole text is written, at once, as a text sent in one message is. The
// parts of each path are held here until its last part arrives; a new
// "start" drops whatever an earlier, unfinished write of the same path left.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tessavolta::platform {

enum class TextPart { Whole, Start, Middle, End };

// "start", "middle" or "end"; a missing or empty part is the whole text. Any
// other value is refused.
TextPart text_part_named(std::string_view name);

class StagedTexts {
 public:
  // The most all unfinished texts together may hold: a page that starts
  // writes and never ends them cannot take more memory than that.
  explicit StagedTexts(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // The whole text once its last part has come (a Whole part is its own
  // whole text); nothing while more parts are awaited. Throws, keeping
  // nothing of that path, when a part comes without its start or the text
  // would pass `max_text_bytes`, which `too_large` names.
  std::optional<std::string> add(const std::string& path, TextPart part, std::string_view text,
                                 std::size_t max_text_bytes, const std::string& too_large);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> texts_;
  std::size_t held_bytes_ = 0;
  std::size_t max_bytes_;
};

}  // namespace tessavolta::platform
