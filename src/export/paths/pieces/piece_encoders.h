#pragma once
// How the pieces of a long job share the machine: how many are encoded at
// once, and how many threads each encoder takes.

#include <cstddef>
#include <optional>
#include <string>

#include "export/graph/filtergraph.h"

namespace tessavolta {

struct PieceEncoders {
  std::size_t at_once = 1;
  unsigned threads = 2;
};

// By default each encoder takes two threads (the finished file's encoder
// threads by frames), so that the processors stay busy while an encoder
// waits for its frames, and half the processors plus one encode at once.
// A count in `workers` (SLIDESHOW_EXPORT_WORKERS) asks for that many
// encoders of one thread each. Fewer on a large canvas: together they stay
// within the memory budget.
PieceEncoders piece_encoders(const std::optional<std::string>& workers, std::optional<unsigned> processors,
                             const OutputDimensions& dims);

// The same for this process: its variable and its processors.
PieceEncoders piece_encoders(const OutputDimensions& dims);

}  // namespace tessavolta
