// The simulated haptics service: records every pattern it is asked to play.
#pragma once

#include <vector>

#include "services/Haptics.h"
#include "engine/Registry.h"

namespace engine {
class World;
}

namespace services {

class SimHaptics : public IHaptics {
 public:
  explicit SimHaptics(engine::World& world) : world_(world) {}

  void Play(HapticPattern pattern) override;

  // Every request, in order, played or not, when the world captures records.
  const std::vector<HapticPattern>& Requests() const { return requests_; }
  // A device without haptics (or with haptics switched off) takes requests and plays nothing.
  bool supported = true;
  int PlayedCount() const { return played_; }

 private:
  engine::World& world_;
  std::vector<HapticPattern> requests_;
  int played_ = 0;
};


}  // namespace services
