/*
 * Applies three sections of the scene data to the loader's world. Settings go to the world's time
 * and screen and to the frame count of the LoadedScene, services go by key to the configure
 * function registered for them, and assets are created from their type, adopted by the world and
 * then filled. A fault ends in Fail; what was applied before it stays applied.
 */
#include "SettingsReader.h"

#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/Binding.h"

namespace scene {

using nlohmann::json;

void SettingsReader::ApplySettings(const json& s, LoadedScene& out) {
  const Where at("settings");
  Object(s, at);
  CheckKeys(s, {"frameTime", "screen", "timeScale", "fixedDeltaTime", "frames", "targetFrameRate"}, at);
  auto& t = world_.GetTime();
  if (s.contains("frameTime")) {
    double ft = Number(s, "frameTime", at);
    // The negated form also refuses a NaN, for which both comparisons are false; 0 is refused, 1.0
    // is accepted.
    if (!(ft > 0.0 && ft <= 1.0)) Fail(Where(at, ".frameTime"), "must be above 0 and at most 1 second");
    t.frameTime = static_cast<float>(ft);
  }
  // The present value is the fallback here and below, so an absent key changes nothing.
  t.timeScale = TimeScale(s, "timeScale", at, t.timeScale);
  t.fixedDeltaTime = Finite(s, "fixedDeltaTime", at, t.fixedDeltaTime);
  t.targetFrameRate = Whole(s, "targetFrameRate", at, INT32_MIN, INT32_MAX, t.targetFrameRate);
  out.frames = Whole(s, "frames", at, 0, INT32_MAX, out.frames);
  if (const json* screen = Find(s, "screen")) {
    const json& sc = *screen;
    const Where where(at, ".screen");
    if (!sc.is_array() || sc.size() != 2 || !sc[0].is_number_integer() || !sc[1].is_number_integer())
      Fail(where, "expected [width, height] in whole pixels");
    std::pair<int, int> size = ScreenSize(sc[0], sc[1], where);
    world_.GetScreen().SetResolution(size.first, size.second, true);
  }
}

void SettingsReader::ConfigureServices(const json& services) {
  Object(services, Where("services"));
  for (auto it = services.begin(); it != services.end(); ++it) {
    const engine::ServiceEntry* entry = reg_.FindService(it.key());
    const Where where("services.{0}", it.key());
    if (!entry) Fail(where, "unknown service");
    try {
      // A service registered without a configure function accepts its key and leaves the settings
      // unread.
      if (entry->configure) entry->configure(world_, it.value());
    } catch (const SceneError&) {
      throw;
    } catch (const engine::SettingError& e) {
      std::string path = engine::SettingError::SettingPath(where.Text(), e.Setting());
      // The path goes in as text, not as the pattern, so braces in it are not read as
      // placeholders.
      Fail(Where("{0}", path), e.Problem());
    } catch (const std::exception& e) {
      Fail(where, e.what());
    }
  }
}

void SettingsReader::LoadAssets(const json& assets) {
  Array(assets, Where("assets"));
  for (size_t i = 0; i < assets.size(); ++i) {
    const std::string* named = NameOf(assets[i]);
    // An unnamed third asset is reported as assets[2].
    const Where where = named ? Where("asset '{0}'", *named) : Where("assets[{1}]", {}, i);
    const json& a = Object(assets[i], where);
    CheckKeys(a, {"type", "name", "fields"}, where);
    std::string type = Text(a, "type", where);
    std::string name = Text(a, "name", where);
    const engine::TypeInfo* info = reg_.FindType(type);
    if (!info || info->kind != engine::TypeKind::Asset) Fail(where, fmt::format("unknown asset type '{}'", type));
    std::unique_ptr<engine::Bindable> created = info->Create();
    auto* obj = dynamic_cast<engine::Object*>(created.get());
    created.release();
    std::unique_ptr<engine::Object> asset(obj);
    asset->SetName(name);
    engine::Object& ref = world_.AdoptAsset(std::move(asset));
    // While these fields are read the world holds this asset and those listed before it, not the
    // later ones.
    if (const json* fields = Find(a, "fields"))
      SetFields(dynamic_cast<engine::Bindable&>(ref), *fields, engine::FieldContext{&world_, nullptr, nullptr},
                Where("asset '{0}'", name));
  }
}

}  // namespace scene
