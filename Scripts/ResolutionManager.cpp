/*
 * Changes the screen's full-screen size from a preferred width and can return to the size seen at
 * start-up. Awake must run first, because it records that size and makes its width the initial
 * preference. SetResolution derives a height from the current aspect, rejects unusable sizes with
 * a logged error, and only then updates camera and screen together.
 */
#include "ResolutionManager.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/Binding.h"
#include "engine/Mathf.h"

void ResolutionManager::Awake() {
  const engine::Screen& screen = GetWorld().GetScreen();
  f_WidthDefaulMaxResoultion = static_cast<float>(screen.width);
  f_HeightDefaultMaxResolution = static_cast<float>(screen.height);
  f_PreferResolution = f_WidthDefaulMaxResoultion;
}

void ResolutionManager::SetResolution() {
  engine::Screen& screen = GetWorld().GetScreen();
  // Anything that truncates to no pixels, or past the 32-bit range, is refused outright rather
  // than handed to the display.
  if (!(f_PreferResolution >= 1.0f && f_PreferResolution < 2147483648.0f)) {
    // NaN fails both comparisons, so the negated test brings it here as well.
    engine::Debug::LogError(fmt::format(
        "ResolutionManager: invalid preferred width {}: it must be a positive whole number of pixels "
        "within the 32-bit range; the resolution is left as it is",
        f_PreferResolution));
    return;
  }
  // Taken from the current size, not the start-up one. On a 1920x1080 screen the aspect is about
  // 1.778, so a preferred width of 1280 gives a height of 720.
  float aspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
  int32_t width = static_cast<int32_t>(f_PreferResolution);
  double exactHeight = static_cast<double>(static_cast<float>(width) / aspect);
  // Checked as a double before the conversion to an integer. A screen width of 0 makes the aspect
  // 0 and the height infinite, which is refused here.
  if (!(exactHeight >= -2147483648.5 && exactHeight < 2147483647.5)) {
    engine::Debug::LogError(fmt::format(
        "ResolutionManager: invalid preferred width {}: the height it gives at the screen's aspect ({}) lies "
        "outside the 32-bit range; the resolution is left as it is",
        f_PreferResolution, exactHeight));
    return;
  }
  int32_t height = engine::ToInt32(exactHeight);
  // A height that rounds to no pixels (a very wide screen), or a size past the screen's bound.
  if (auto problem = engine::ScreenSizeProblem(width, height)) {
    engine::Debug::LogError(fmt::format("ResolutionManager: invalid preferred width {}: {}; the resolution "
                                        "is left as it is",
                                        f_PreferResolution, *problem));
    return;
  }
  // Everything is checked before anything changes (an absent camera raises here).
  engine::Camera& camera = cameraMain.Get();
  // Half the new pixel height, so 720 gives 360.
  camera.orthographicSize = static_cast<float>(height) * 0.5f;
  screen.SetResolution(width, height, true);
  // Reached only on success; after a refusal the rejected value stays until something replaces it.
  f_PreferResolution = f_WidthDefaulMaxResoultion;
}

// Relies on the values from Awake. The casts lose nothing for ordinary screens, since a float
// holds whole numbers exactly up to 16777216.
void ResolutionManager::SetDefaultResolution() {
  GetWorld().GetScreen().SetResolution(static_cast<int32_t>(f_WidthDefaulMaxResoultion),
                                       static_cast<int32_t>(f_HeightDefaultMaxResolution), true);
}

void ResolutionManager::Bind(engine::TypeBuilder<ResolutionManager>& b) {
  b.Summary("SetResolution lowers the render width to f_PreferResolution at the screen's aspect and sets "
            "cameraMain's orthographic size; SetDefaultResolution restores the start-up size.")
      .Field("cameraMain", &ResolutionManager::cameraMain)
      .Field("f_PreferResolution", &ResolutionManager::f_PreferResolution, {.hidden = true})
      // Read-only inspection values: the screen size recorded at creation.
      .ReadOnly("f_WidthDefaulMaxResoultion", &ResolutionManager::f_WidthDefaulMaxResoultion)
      .ReadOnly("f_HeightDefaultMaxResolution", &ResolutionManager::f_HeightDefaultMaxResolution)
      .Op("SetResolution", &ResolutionManager::SetResolution)
      .Op("SetDefaultResolution", &ResolutionManager::SetDefaultResolution);
}
