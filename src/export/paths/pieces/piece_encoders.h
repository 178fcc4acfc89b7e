#pragma once
// How the pieces of a long job share the machine: how many are encoded at
// once, and how many threads each encoder takes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "export/graph/filtergraph.h"

namespace tessavolta {

struct PieceEncoders {
  std::size_t at_once = 1;
  unsigned threads = 2;
};

// By default as many encoders as fit the memory budget, up to half the
// processors plus one, with threads enough that together they keep every
// processor busy: on a small canvas many encoders of a few threads, on a
// large one fewer with more threads each, and at least one. A count in
// `workers` (SLIDESHOW_EXPORT_WORKERS) asks for that many encoders of one
// thread each, as many of them as fit the budget. Never more encoders than
// `pieces`: a job of fewer pieces gives each encoder more threads. Where
// the threads that keep every processor busy do not fit, fewer are tried,
// as long as together they take every processor, except for a job that
// feeds video clips (`fed_clips`).
PieceEncoders piece_encoders(const std::optional<std::string>& workers, std::optional<unsigned> processors,
                             const OutputDimensions& dims, std::size_t pieces = SIZE_MAX, bool fed_clips = false);

// The same for this process: its variable and its processors.
PieceEncoders piece_encoders(const OutputDimensions& dims, std::size_t pieces = SIZE_MAX, bool fed_clips = false);

}  // namespace tessavolta
