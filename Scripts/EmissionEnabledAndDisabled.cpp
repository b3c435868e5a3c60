/*
 * Turns one shader keyword on or off on the material held in mat. Both operations share the same
 * constant, so each undoes the other, and repeating one leaves the keyword as the first call set
 * it.
 */
#include "EmissionEnabledAndDisabled.h"

#include "engine/Binding.h"

namespace {
constexpr const char* EMISSION_KEYWORD = "_EMISSION";
}

void EmissionEnabledAndDisabled::EmissionPropertyEnabled() { mat->EnableKeyword(EMISSION_KEYWORD); }
void EmissionEnabledAndDisabled::EmissionPropertyDisabled() { mat->DisableKeyword(EMISSION_KEYWORD); }

void EmissionEnabledAndDisabled::Bind(engine::TypeBuilder<EmissionEnabledAndDisabled>& b) {
  b.Summary("Switches the shader keyword \"_EMISSION\" of the material in mat on or off.")
      .Field("mat", &EmissionEnabledAndDisabled::mat)
      .Op("EmissionPropertyEnabled", &EmissionEnabledAndDisabled::EmissionPropertyEnabled)
      .Op("EmissionPropertyDisabled", &EmissionEnabledAndDisabled::EmissionPropertyDisabled);
}
