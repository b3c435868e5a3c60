/*
 * Adds velocity times deltaTime on each Update: velocity 2 over a 0.5 second frame moves 1 unit.
 */
#include "Mover.h"

#include "engine/Binding.h"
#include "engine/World.h"

namespace scene {

void Mover::Update() {
  engine::Transform& t = transform();
  t.SetPosition(t.Position() + velocity * GetWorld().GetTime().deltaTime);
}

void Mover::Bind(engine::TypeBuilder<Mover>& b) { b.Field("velocity", &Mover::velocity); }

}  // namespace scene
