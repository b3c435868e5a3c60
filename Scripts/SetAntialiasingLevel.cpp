/*
 * Copies one integer into the world's quality settings when the state is entered, then finishes at
 * once.
 */
#include "SetAntialiasingLevel.h"

#include "engine/Rendering.h"
#include "fsm/FsmBinding.h"

// A reset action holds the fixed level 0 rather than reading a variable.
void SetAntialiasingLevel::Reset() { antialiasingLevel.SetFixed(0); }

void SetAntialiasingLevel::OnEnter() {
  DoSetantialiasingLevel();
  Finish();
}

// The level is read once per entry, so a later change to a bound variable takes effect only when
// the state is entered again.
void SetAntialiasingLevel::DoSetantialiasingLevel() {
  engine::QualitySettings::Of(GetWorld()).antiAliasing = antialiasingLevel.Value();
}

void SetAntialiasingLevel::Bind(engine::TypeBuilder<SetAntialiasingLevel>& b) {
  b.Category("RenderSettings")
      .Help("Sets the antialiasing level.")
      .Summary("Writes antialiasingLevel to the anti-aliasing quality setting and finishes.")
      .Field("antialiasingLevel", &SetAntialiasingLevel::antialiasingLevel,
             {.tooltip = "AntiAliasing filter can be set to either 0,2,4 or 8. This coresponds to the number of "
                         "multisamples used per pixel.",
              .required = true});
}
