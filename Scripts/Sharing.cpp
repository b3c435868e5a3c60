/*
 * Captures the screen into a temporary texture at the end of a frame and passes it with a text to
 * the share sheet. The public call only starts a coroutine, which owns its text and does the work
 * later.
 */
#include "Sharing.h"

#include <optional>

#include "engine/Binding.h"
#include "engine/Rendering.h"
#include "services/ShareSheet.h"

namespace {
// The image lives only for the share call, however that call ends.
struct DestroyOnExit {
  // Keeps references only, so the world and the object must outlive the guard.
  DestroyOnExit(engine::World& w, engine::Object& o) : world(w), object(o) {}
  ~DestroyOnExit() { world.Destroy(object); }
  // A copy would destroy the same object twice.
  DestroyOnExit(const DestroyOnExit&) = delete;
  DestroyOnExit& operator=(const DestroyOnExit&) = delete;
  engine::World& world;
  engine::Object& object;
};
}  // namespace

// The text is moved into the coroutine's own parameter, so it survives the wait after this call
// returns.
void Sharing::ShareWithScreenshots(std::string text) { StartCoroutine(DoShareScreenshot(std::move(text))); }

engine::Routine Sharing::DoShareScreenshot(std::string text) {
  // After every camera and the interface have been drawn.
  co_await engine::EndOfFrame{};

  engine::World& world = GetWorld();
  const engine::Screen& screen = world.GetScreen();
  auto& image = world.CreateAsset<engine::Texture2D>("Screenshot", screen.width, screen.height,
                                                      engine::TextureFormat::RGB24, false);
  // Set up before the first step that uses the image, so an exception in reading or sharing still
  // destroys it.
  DestroyOnExit release(world, image);
  image.ReadPixels(world, engine::RectInt{0, 0, screen.width, screen.height}, 0, 0);
  image.Apply();

  services::RgbImageView view{image.Width(), image.Height(), image.Pixels(), TextureFormatName(image.Format()),
                              image.MipmapCount() > 1};
  world.Get<services::IShareSheet>().Share(text, view, "", std::nullopt);
}

void Sharing::Bind(engine::TypeBuilder<Sharing>& b) {
  b.Summary("Shares a text with a screenshot taken at the end of the frame, through the share sheet.")
      .Op("ShareWithScreenshots", &Sharing::ShareWithScreenshots);
}
