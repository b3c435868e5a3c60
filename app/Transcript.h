// The runner's transcript: one line per record, and the same as JSON lines for tools.
#pragma once

#include <ostream>

#include "engine/Log.h"

namespace app {

void WriteTranscriptLine(std::ostream& out, const engine::Record& r);
void WriteTraceLine(std::ostream& out, const engine::Record& r);

}  // namespace app
