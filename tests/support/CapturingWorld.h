// A world that keeps every record it makes, for tests that read records back.
#pragma once

#include "engine/World.h"

namespace testing_support {

struct CapturingWorld : engine::World {
  CapturingWorld() { CaptureRecords(); }
};

}  // namespace testing_support
