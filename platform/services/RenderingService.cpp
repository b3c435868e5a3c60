/*
 * Turns the scene's "rendering" settings into state of the world. The entry's install step asks
 * the world for its screen image and its quality settings, and configure then writes into them key
 * by key. Each value is checked just before it is stored, and a fault raises SettingError with the
 * path of the setting, such as quads[1].color. Settings stored before the fault stay as written.
 */
#include "RenderingService.h"

#include <nlohmann/json.hpp>

#include "engine/Rendering.h"
#include "engine/World.h"

namespace services {

namespace {
engine::Rgb ReadColor(const nlohmann::json& j, const std::string& what) {
  if (!j.is_array() || j.size() != 3) throw engine::SettingError(what, "expected [r, g, b] from 0 to 255");
  engine::Rgb c;
  uint8_t* parts[3] = {&c.r, &c.g, &c.b};
  for (size_t i = 0; i < 3; ++i) {
    // The range is checked on 64 bits before narrowing to a byte: 255 passes, while 256 is refused
    // instead of wrapping to 0. A fraction such as 12.5 is refused as well.
    if (!j[i].is_number_integer() || j[i].get<int64_t>() < 0 || j[i].get<int64_t>() > 255)
      throw engine::SettingError(what, "expected [r, g, b] from 0 to 255");
    *parts[i] = static_cast<uint8_t>(j[i].get<int>());
  }
  return c;
}

// [x, y, width, height] in fractions of the screen.
engine::Quad ReadQuadRect(const nlohmann::json& j, const std::string& what) {
  const char* expected = "expected [x, y, width, height] in fractions of the screen (0 to 1)";
  if (!j.is_array() || j.size() != 4) throw engine::SettingError(what, expected);
  float v[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!j[i].is_number() || j[i].get<double>() < -1.0 || j[i].get<double>() > 2.0)
      throw engine::SettingError(what, expected);
    v[i] = static_cast<float>(j[i].get<double>());
  }
  engine::Quad q;
  q.x = v[0];
  q.y = v[1];
  q.width = v[2];
  q.height = v[3];
  return q;
}
}  // namespace

engine::ServiceEntry RenderingServiceEntry() {
  engine::ServiceEntry e;
  e.key = "rendering";
  e.install = [](engine::World& world) {
    engine::ScreenImage::Of(world);
    engine::QualitySettings::Of(world);
  };
  e.configure = [](engine::World& world, const nlohmann::json& settings) {
    if (!settings.is_object()) throw engine::SettingError("", "expected an object");
    auto& screen = engine::ScreenImage::Of(world);
    for (auto it = settings.begin(); it != settings.end(); ++it) {
      const std::string& key = it.key();
      const nlohmann::json& v = it.value();
      if (key == "clearColor") {
        screen.clearColor = ReadColor(v, key);
      } else if (key == "quads") {
        if (!v.is_array()) throw engine::SettingError(key, "expected an array");
        // A given list replaces the earlier quads, so an empty array leaves none. Entries keep
        // their array order.
        screen.quads.clear();
        for (size_t i = 0; i < v.size(); ++i) {
          std::string what = "quads[" + std::to_string(i) + "]";
          // With both keys present, a size of 2 proves that the entry has no further key, so a
          // misspelt extra is reported too.
          if (!v[i].is_object() || !v[i].contains("rect") || !v[i].contains("color") || v[i].size() != 2)
            throw engine::SettingError(what, "expected {\"rect\": [x, y, w, h], \"color\": [r, g, b]}");
          engine::Quad q = ReadQuadRect(v[i]["rect"], what + ".rect");
          q.color = ReadColor(v[i]["color"], what + ".color");
          screen.quads.push_back(q);
        }
      } else if (key == "antiAliasing") {
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 64)
          throw engine::SettingError(key, "expected a whole number of samples from 0 to 64");
        engine::QualitySettings::Of(world).antiAliasing = v.get<int>();
      } else {
        throw engine::SettingError(key, "unknown setting");
      }
    }
  };
  return e;
}

}  // namespace services
