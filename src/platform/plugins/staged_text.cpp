/*
 * Collects texts that arrive in parts, one unfinished text per path, and hands each back whole
 * with its last part. A running byte total, guarded with the map by one mutex, limits what all
 * unfinished texts hold together.
 */
#include "platform/plugins/staged_text.h"

#include <stdexcept>

namespace tessavolta::platform {

TextPart text_part_named(std::string_view name) {
  if (name.empty()) return TextPart::Whole;
  if (name == "start") return TextPart::Start;
  if (name == "middle") return TextPart::Middle;
  if (name == "end") return TextPart::End;
  throw std::invalid_argument(R"(Unknown part of a text: expected "start", "middle" or "end")");
}

std::optional<std::string> StagedTexts::add(const std::string& path, TextPart part, std::string_view text,
                                            std::size_t max_text_bytes, const std::string& too_large) {
  if (part == TextPart::Whole) {
    if (text.size() > max_text_bytes) throw std::runtime_error(too_large);
    return std::string(text);
  }
  std::lock_guard lock(mutex_);
  auto held = texts_.find(path);
  // Keeps the byte total equal to the sum of the held texts, and resets the iterator so that the
  // code after it sees the path as absent.
  const auto drop = [&] {
    if (held == texts_.end()) return;
    held_bytes_ -= held->second.size();
    texts_.erase(held);
    held = texts_.end();
  };
  if (part == TextPart::Start)
    drop();
  else if (held == texts_.end())
    throw std::runtime_error("Cannot write " + path + ": a part came without its start");
  const std::size_t so_far = held == texts_.end() ? 0 : held->second.size();
  // With 10 bytes held and a limit of 12, a part of 3 is refused and the 10 are dropped, so the
  // path needs a new start.
  if (so_far + text.size() > max_text_bytes) {
    drop();
    throw std::runtime_error(too_large);
  }
  if (held_bytes_ + text.size() > max_bytes_) {
    drop();
    throw std::runtime_error("Cannot write " + path + ": too many unfinished writes are held");
  }
  if (held == texts_.end()) held = texts_.emplace(path, std::string()).first;
  held->second.append(text);
  held_bytes_ += text.size();
  if (part != TextPart::End) return std::nullopt;
  // The total is lowered by the moved text's size, as the map entry no longer has it.
  std::string whole = std::move(held->second);
  held_bytes_ -= whole.size();
  texts_.erase(held);
  return whole;
}

}  // namespace tessavolta::platform
