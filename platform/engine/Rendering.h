// Rendering stand-ins: the screen image the engine draws each frame, the quality settings,
// and 2D images (textures) that can be read back from the drawn screen.
//
// Nothing is rasterised: a frame is described by its size, a clear colour and flat rectangles
// over it, and pixels are produced only when something reads them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Object.h"

namespace engine {

class World;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Pixel rectangle; origin bottom-left, y upward, as the screen reports positions.
struct RectInt {
  int x = 0, y = 0, width = 0, height = 0;
};

// A flat rectangle drawn over the clear colour (later ones on top), placed in fractions of the
// screen (0..1 from the bottom-left corner) so that it follows resolution changes as an
// interface does.
struct Quad {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  Rgb color;
};

// The drawn screen of the current frame. Installed per world; its draw step runs in the
// frame's render phase and records what the frame looks like at the screen's size then.
class ScreenImage {
 public:
  // The world's screen image, installed (with its draw step) on first use.
  static ScreenImage& Of(World& world);

  // What later frames draw.
  Rgb clearColor{49, 77, 121};
  std::vector<Quad> quads;

  // The draw step: describes the frame at the world's current screen size.
  void Draw(World& world);

  // The last drawn frame (frame 0, size 0 x 0 before the first one).
  int DrawnFrame() const { return drawn_.frame; }
  int DrawnWidth() const { return drawn_.width; }
  int DrawnHeight() const { return drawn_.height; }
  Rgb PixelAt(int x, int y) const;
  // Writes row `y` from column `x` on, `count` pixels, into `out` (bytesPerPixel 3 or 4).
  void ReadRow(int x, int y, int count, uint8_t* out, int bytesPerPixel) const;

 private:
  struct DrawnQuad {
    RectInt rect;  // pixels
    Rgb color;
  };
  struct Drawn {
    int frame = 0;
    int width = 0;
    int height = 0;
    Rgb clearColor;
    std::vector<DrawnQuad> quads;
  };
  Drawn drawn_;
};

// The quality settings of the world's renderer.
struct QualitySettings {
  // Multisamples per pixel (0 off; 2, 4 and 8 are the supported levels). Stored as given.
  int antiAliasing = 0;

  // The world's quality settings, installed on first use.
  static QualitySettings& Of(World& world);
};

enum class TextureFormat { RGB24, RGBA32 };
inline const char* TextureFormatName(TextureFormat format) { return format == TextureFormat::RGB24 ? "RGB24" : "RGBA32"; }

// A 2D image: an engine object, created with World::CreateAsset and released with
// World::Destroy, which frees its pixels.
class Texture2D : public Object {
 public:
  Texture2D(int width, int height, TextureFormat format, bool mipChain);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TextureFormat Format() const { return format_; }
  int MipmapCount() const { return mipmapCount_; }
  int BytesPerPixel() const { return format_ == TextureFormat::RGB24 ? 3 : 4; }

  // Copies `source` of the drawn screen into this image with its lower-left corner at
  // (destX, destY). Parts outside the drawn screen or the image are skipped and logged.
  void ReadPixels(World& world, RectInt source, int destX, int destY);
  // Uploads the pixels: what was read becomes what the image shows.
  void Apply() { ++applyCount_; }
  int ApplyCount() const { return applyCount_; }

  // Rows bottom-up, tightly packed, BytesPerPixel() bytes per pixel; empty once destroyed.
  std::span<const uint8_t> Pixels() const { return pixels_; }
  Rgb GetPixel(int x, int y) const;

 protected:
  void OnDestroyed() override;

 private:
  int width_, height_;
  TextureFormat format_;
  int mipmapCount_;
  int applyCount_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace engine
