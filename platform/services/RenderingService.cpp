#include "RenderingService.h"

#include <nlohmann/json.hpp>

#include "engine/Rendering.h"
#include "engine/World.h"

namespace services {

namespace {
engine::Rgb ReadColor(const nlohmann::json& j, const std::string& what) {
  if (!j.is_array() || j.size() != 3) throw engine::FieldError(what + ": expected [r, g, b] from 0 to 255");
  engine::Rgb c;
  uint8_t* parts[3] = {&c.r, &c.g, &c.b};
  for (size_t i = 0; i < 3; ++i) {
    if (!j[i].is_number_integer() || j[i].get<int64_t>() < 0 || j[i].get<int64_t>() > 255)
      throw engine::FieldError(what + ": expected [r, g, b] from 0 to 255");
    *parts[i] = static_cast<uint8_t>(j[i].get<int>());
  }
  return c;
}

engine::RectInt ReadRect(const nlohmann::json& j, const std::string& what) {
  if (!j.is_array() || j.size() != 4) throw engine::FieldError(what + ": expected [x, y, width, height] in pixels");
  int v[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!j[i].is_number_integer() || j[i].get<int64_t>() < -100000 || j[i].get<int64_t>() > 100000)
      throw engine::FieldError(what + ": expected [x, y, width, height] in pixels");
    v[i] = j[i].get<int>();
  }
  return {v[0], v[1], v[2], v[3]};
}
}  // namespace

engine::ServiceEntry RenderingServiceEntry() {
  engine::ServiceEntry e;
  e.key = "rendering";
  e.install = [](engine::World& world) {
    engine::ScreenImage::Of(world);
    engine::QualitySettings::Of(world);
  };
  e.configure = [](engine::World& world, const nlohmann::json& settings, const std::string&) {
    if (!settings.is_object()) throw engine::FieldError("expected an object");
    auto& screen = engine::ScreenImage::Of(world);
    for (auto it = settings.begin(); it != settings.end(); ++it) {
      const std::string& key = it.key();
      const nlohmann::json& v = it.value();
      if (key == "clearColor") {
        screen.clearColor = ReadColor(v, "\"clearColor\"");
      } else if (key == "quads") {
        if (!v.is_array()) throw engine::FieldError("\"quads\": expected an array");
        screen.quads.clear();
        for (size_t i = 0; i < v.size(); ++i) {
          std::string what = "\"quads\"[" + std::to_string(i) + "]";
          if (!v[i].is_object() || !v[i].contains("rect") || !v[i].contains("color") || v[i].size() != 2)
            throw engine::FieldError(what + ": expected {\"rect\": [x, y, w, h], \"color\": [r, g, b]}");
          screen.quads.push_back({ReadRect(v[i]["rect"], what + ".rect"), ReadColor(v[i]["color"], what + ".color")});
        }
      } else if (key == "antiAliasing") {
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 64)
          throw engine::FieldError("\"antiAliasing\": expected a whole number of samples from 0 to 64");
        engine::QualitySettings::Of(world).antiAliasing = v.get<int>();
      } else {
        throw engine::FieldError("unknown setting \"" + key + "\"");
      }
    }
  };
  return e;
}

}  // namespace services
