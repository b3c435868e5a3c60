/*
 * Counts and reports requests for haptic patterns instead of vibrating a device, and offers the
 * service to scenes under the key "haptics". Installing puts the simulation behind IHaptics, and
 * configuring later fetches it through that same interface.
 */
#include "SimHaptics.h"
#include "ServiceEntries.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/World.h"

namespace services {

const char* HapticPatternName(HapticPattern pattern) {
  switch (pattern) {
    case HapticPattern::Selection: return "Selection";
    case HapticPattern::Success: return "Success";
    case HapticPattern::Warning: return "Warning";
    case HapticPattern::Failure: return "Failure";
    case HapticPattern::LightImpact: return "LightImpact";
    case HapticPattern::MediumImpact: return "MediumImpact";
    case HapticPattern::HeavyImpact: return "HeavyImpact";
    case HapticPattern::RigidImpact: return "RigidImpact";
    case HapticPattern::SoftImpact: return "SoftImpact";
  }
  return "?";
}

void SimHaptics::Play(HapticPattern pattern) {
  if (world_.CapturesRecords()) requests_.push_back(pattern);
  // The count rises whether or not records are captured, so with capturing off PlayedCount() can
  // be above zero while Requests() stays empty.
  if (supported) ++played_;
  world_.RecordCall("haptics", "Play",
                    {{"pattern", HapticPatternName(pattern)}, {"played", supported}});
}

engine::ServiceEntry HapticsServiceEntry() {
  engine::ServiceEntry e;
  e.key = "haptics";
  e.install = [](engine::World& world) {
    world.Install<IHaptics>(std::make_shared<SimHaptics>(world));
  };
  e.configure = [](engine::World& world, const nlohmann::json& settings) {
    if (!settings.is_object()) throw engine::SettingError("", "expected an object");
    // The cast to a reference throws std::bad_cast if another IHaptics implementation has been
    // installed, so install must come before configure.
    auto& haptics = dynamic_cast<SimHaptics&>(world.Get<IHaptics>());
    for (auto it = settings.begin(); it != settings.end(); ++it) {
      if (it.key() != "supported") throw engine::SettingError(it.key(), "unknown setting");
      if (!it.value().is_boolean()) throw engine::SettingError(it.key(), "must be true or false");
      haptics.supported = it.value().get<bool>();
    }
  };
  return e;
}

}  // namespace services
