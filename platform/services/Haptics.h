// Haptics: plays the phone's predefined feedback patterns.
#pragma once

namespace services {

enum class HapticPattern {
  Selection,
  Success,
  Warning,
  Failure,
  LightImpact,
  MediumImpact,
  HeavyImpact,
  RigidImpact,
  SoftImpact,
};

// "Selection", "LightImpact", ...
const char* HapticPatternName(HapticPattern pattern);

class IHaptics {
 public:
  virtual ~IHaptics() = default;
  // Plays `pattern` now. Whether the device can play it, and what happens to a pattern that is
  // still playing, is the service's business.
  virtual void Play(HapticPattern pattern) = 0;
};

}  // namespace services
