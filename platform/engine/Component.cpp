/*
 * Passes a component's timers and routines on to its world, and turns changes of the enabled flag
 * into OnEnable or OnDisable calls.
 */
#include "Component.h"

#include "GameObject.h"
#include "World.h"

namespace engine {

Transform& Component::transform() const { return object_->transform(); }
World& Component::GetWorld() const { return object_->GetWorld(); }

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !IsDestroyed() && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  bool active = IsActiveAndEnabled();
  if (active == wasActive_) return;
  // Stored before the callback, so a SetEnabled call made inside it compares against the new
  // state.
  wasActive_ = active;
  World& w = GetWorld();
  try {
    if (active)
      OnEnable();
    else
      OnDisable();
  } catch (...) {
    // The error is logged and not passed on; the flag keeps its new value.
    w.LogException(std::current_exception());
  }
}

void Component::Invoke(std::string_view op, float delaySeconds) { GetWorld().Invoke(*this, op, delaySeconds); }
void Component::CancelInvoke(std::string_view op) { GetWorld().CancelInvoke(*this, op); }
void Component::StartCoroutine(Routine routine) { GetWorld().StartRoutine(*this, std::move(routine)); }

}  // namespace engine
