#include "Rendering.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "World.h"

namespace engine {

ScreenImage& ScreenImage::Of(World& world) {
  if (ScreenImage* s = world.Find<ScreenImage>()) return *s;
  ScreenImage& s = world.Install(std::make_shared<ScreenImage>());
  // The hook holds plain pointers, so the image has to stay alive for as long as the world runs
  // its render hooks.
  World* w = &world;
  ScreenImage* self = &s;
  world.AddRenderHook([w, self] { self->Draw(*w); });
  // Installed late (no render phase has run for it yet): the screen as it is now.
  s.Draw(world);
  return s;
}

void ScreenImage::Draw(World& world) {
  // Only the description is kept: a full-size buffer per frame would cost more than the
  // whole frame loop, and most frames are never read.
  const Screen& screen = world.GetScreen();
  drawn_.frame = world.Frame();
  drawn_.width = std::max(screen.width, 0);
  drawn_.height = std::max(screen.height, 0);
  drawn_.clearColor = clearColor;
  drawn_.quads.clear();
  auto px = [](float fraction, int size) { return static_cast<int>(std::lround(fraction * static_cast<float>(size))); };
  for (const Quad& q : quads) {
    // Rounds both edges and takes the width as their difference, so quads that share an edge meet
    // exactly. On a screen 5 wide, halves become columns 0 to 3 and 3 to 5; rounding each width by
    // itself would give 3 + 3.
    int x0 = px(q.x, drawn_.width), y0 = px(q.y, drawn_.height);
    int x1 = px(q.x + q.width, drawn_.width), y1 = px(q.y + q.height, drawn_.height);
    drawn_.quads.push_back({RectInt{x0, y0, x1 - x0, y1 - y0}, q.color});
  }
}

Rgb ScreenImage::PixelAt(int x, int y) const {
  uint8_t px[3];
  ReadRow(x, y, 1, px, 3);
  return Rgb{px[0], px[1], px[2]};
}

// Paints the clear colour over the whole run, then the overlap of each quad in list order, so
// later quads win. The position is not checked against the drawn size, and `out` must hold count *
// bytesPerPixel bytes. With x 10, count 5 and a quad over columns 12 to 19, pixels 2 to 4 of `out`
// take its colour.
void ScreenImage::ReadRow(int x, int y, int count, uint8_t* out, int bytesPerPixel) const {
  auto put = [&](int from, int to, Rgb c) {
    for (int i = from; i < to; ++i) {
      uint8_t* p = out + static_cast<ptrdiff_t>(i - x) * bytesPerPixel;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      if (bytesPerPixel == 4) p[3] = 255;
    }
  };
  put(x, x + count, drawn_.clearColor);
  for (const DrawnQuad& q : drawn_.quads) {
    if (y < q.rect.y || y >= q.rect.y + q.rect.height) continue;
    int from = std::max(x, q.rect.x), to = std::min(x + count, q.rect.x + q.rect.width);
    if (from < to) put(from, to, q.color);
  }
}

QualitySettings& QualitySettings::Of(World& world) {
  if (QualitySettings* q = world.Find<QualitySettings>()) return *q;
  return world.Install(std::make_shared<QualitySettings>());
}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : width_(width), height_(height), format_(format) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument(fmt::format("a texture needs a positive size, not {} x {}", width, height));
  // As large as the largest screen, so that a screenshot always fits.
  if (width > MAX_SCREEN_SIDE || height > MAX_SCREEN_SIDE)
    throw std::invalid_argument(
        fmt::format("a texture is at most {} pixels a side, not {} x {}", MAX_SCREEN_SIDE, width, height));
  mipmapCount_ = mipChain ? std::bit_width(static_cast<unsigned>(std::max(width, height))) : 1;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(BytesPerPixel()), 0);
}

void Texture2D::ReadPixels(World& world, RectInt source, int destX, int destY) {
  if (IsDestroyed()) throw NullReferenceException("the texture '" + Name() + "' has been destroyed");
  const ScreenImage& screen = ScreenImage::Of(world);
  // The part of the source inside the drawn screen, moved to where it lands in the image.
  // In 64 bits: a rectangle's far edge or offset may lie past the 32-bit range.
  const int64_t sx = source.x, sy = source.y, sx1 = sx + source.width, sy1 = sy + source.height;
  int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
  int64_t x1 = std::min<int64_t>(sx1, screen.DrawnWidth());
  int64_t y1 = std::min<int64_t>(sy1, screen.DrawnHeight());
  const int64_t dx = int64_t(destX) - sx, dy = int64_t(destY) - sy;
  x0 = std::max(x0, -dx), y0 = std::max(y0, -dy);
  x1 = std::min(x1, width_ - dx), y1 = std::min(y1, height_ - dy);
  bool whole = x0 == sx && y0 == sy && x1 == sx1 && y1 == sy1;
  if (!whole)
    world.Log(LogLevel::Error,
              fmt::format("ReadPixels: the rectangle ({}, {}, {}, {}) at ({}, {}) does not fit the drawn screen "
                          "({} x {}) and the image ({} x {}); only the part inside both is read",
                          source.x, source.y, source.width, source.height, destX, destY, screen.DrawnWidth(),
                          screen.DrawnHeight(), width_, height_));
  if (x0 >= x1) return;
  // Inside both now, so every coordinate below fits the image and the screen.
  const int bpp = BytesPerPixel();
  for (int64_t y = y0; y < y1; ++y) {
    size_t offset = (static_cast<size_t>(y + dy) * static_cast<size_t>(width_) + static_cast<size_t>(x0 + dx)) *
                    static_cast<size_t>(bpp);
    screen.ReadRow(static_cast<int>(x0), static_cast<int>(y), static_cast<int>(x1 - x0), pixels_.data() + offset, bpp);
  }
}

Rgb Texture2D::GetPixel(int x, int y) const {
  // Tested before the bounds, because a destroyed texture keeps its width and height while its
  // pixels are gone.
  if (IsDestroyed()) throw NullReferenceException("the texture '" + Name() + "' has been destroyed");
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range(fmt::format("pixel ({}, {}) outside the {} x {} texture", x, y, width_, height_));
  const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) *
                                          static_cast<size_t>(BytesPerPixel());
  return Rgb{p[0], p[1], p[2]};
}

void Texture2D::OnDestroyed() {
  // Clearing alone keeps the capacity; shrink_to_fit asks for the memory back.
  pixels_.clear();
  pixels_.shrink_to_fit();
}

}  // namespace engine
