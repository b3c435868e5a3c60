/*
 * Builds a world from a scene given as a path, as text or as parsed JSON, each form passing its
 * result on to the next. The last one runs the sections in a fixed order, whatever their order in
 * the JSON, as later sections rely on earlier ones. Bad input ends the load with an exception and
 * leaves what was built so far in the world.
 */
#include "SceneLoader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "JsonText.h"
#include "ObjectReader.h"
#include "SettingsReader.h"
#include "Timeline.h"
#include "TimelineReader.h"

namespace scene {

using nlohmann::json;

LoadedScene LoadScene(engine::World& world, const engine::Registry& registry, const json& data,
                      const std::string& sourceName) {
  const SceneReader reader(world, registry, sourceName);
  const Where scene;
  if (!data.is_object()) reader.Fail(scene, "the scene must be a JSON object");
  reader.CheckKeys(data, {"settings", "services", "assets", "objects", "timeline"}, scene);
  world.SetRegistry(&registry);
  LoadedScene out;
  out.source = sourceName;
  out.timeline = std::make_shared<Timeline>();
  SettingsReader settings(reader);
  // Settings go in before the services are installed, and these must be installed before
  // "services" can configure them.
  if (const json* s = Find(data, "settings")) settings.ApplySettings(*s, out);
  registry.InstallServices(world);
  if (const json* services = Find(data, "services")) settings.ConfigureServices(*services);
  if (const json* assets = Find(data, "assets")) settings.LoadAssets(*assets);
  if (const json* objects = Find(data, "objects")) ObjectReader(reader).CreateObjects(reader.Array(*objects, Where("objects")));
  // Read after the objects, so all of them exist by now.
  if (const json* timeline = Find(data, "timeline")) TimelineReader(reader).LoadTimeline(*timeline, *out.timeline);
  out.timeline->Seal();
  std::shared_ptr<Timeline> timeline = out.timeline;
  // The script holds its own share of the timeline, which thus lives on even if the caller drops
  // the returned LoadedScene.
  world.SetFrameScript([timeline](engine::World& w) { timeline->Apply(w); });
  return out;
}
LoadedScene LoadSceneText(engine::World& world, const engine::Registry& registry, const std::string& text,
                          const std::string& sourceName) {
  json data = ParseSceneText(text, sourceName);
  return LoadScene(world, registry, data, sourceName);
}

LoadedScene LoadSceneFile(engine::World& world, const engine::Registry& registry, const std::string& path) {
  std::error_code ec;
  // Given an error code, this does not throw: a missing path yields false and is reported by the
  // failed open below.
  if (std::filesystem::is_directory(path, ec)) throw SceneError(fmt::format("{}: is a folder, not a scene file", path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SceneError(fmt::format("{}: cannot open the scene file", path));
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Tells a failed read from an empty file, which goes on to the parser as empty text.
  if (in.bad()) throw SceneError(fmt::format("{}: cannot read the scene file", path));
  return LoadSceneText(world, registry, buffer.str(), path);
}

}  // namespace scene
