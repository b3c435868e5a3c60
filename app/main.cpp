// play: loads a scene, plays it and prints its transcript.
#include <filesystem>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "Transcript.h"
#include "engine/World.h"
#include "fsm/Action.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

// The editor marks of a field, as a scene author reads them at a glance.
std::string Marks(const engine::FieldInfo& f) {
  std::string m;
  if (!f.group.empty()) m += fmt::format("  section \"{}\"", f.group);
  if (!f.title.empty()) m += fmt::format("  title \"{}\"", f.title);
  if (f.HasSlider()) m += fmt::format("  slider {}..{}", f.sliderMin, f.sliderMax);
  if (f.required) m += "  required";
  if (f.variableOnly) m += "  variable only";
  if (f.hidden) m += "  hidden";
  if (!f.stored) m += "  set by name only";
  if (!f.checkComponent.empty()) m += fmt::format("  warns without {}", f.checkComponent);
  return m;
}

int ListTypes(const engine::Registry& registry) {
  engine::World scratch;
  scratch.SetRegistry(&registry);
  for (const auto& t : registry.Types()) {
    const char* kind = t->kind == engine::TypeKind::Component ? "component"
                       : t->kind == engine::TypeKind::Action  ? "action"
                                                              : "asset";
    std::cout << fmt::format("{} ({})", t->name, kind);
    if (!t->category.empty()) std::cout << fmt::format("  category \"{}\"", t->category);
    if (!t->help.empty()) std::cout << fmt::format("  help \"{}\"", t->help);
    std::cout << '\n';
    if (!t->summary.empty()) std::cout << "  " << t->summary << '\n';
    auto instance = t->Create();
    instance->ResetToEditorDefaults();
    for (const auto& f : t->fields) {
      nlohmann::json v;
      f.write(*instance, v);
      std::cout << fmt::format("  field {} : {} = {}{}\n", f.name, f.typeName, v.dump(), Marks(f));
      if (!f.tooltip.empty()) std::cout << fmt::format("      tooltip \"{}\"\n", f.tooltip);
    }
    for (const auto& o : t->ops)
      if (o.isPublic) std::cout << fmt::format("  op {}({})\n", o.name, o.argType);
  }
  for (const auto& e : registry.Enums()) {
    std::cout << fmt::format("{} (enumeration)\n", e->name);
    for (const auto& [name, value] : e->members) std::cout << fmt::format("  {} = {}\n", name, value);
  }
  for (const auto& s : registry.Services()) std::cout << fmt::format("service \"{}\"\n", s.key);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Plays a scene headlessly and prints its transcript."};
  std::string scenePath, tracePath, storePath, outDir;
  int frames = -1;
  bool types = false, paced = false;
  cli.add_option("scene", scenePath, "Scene file (JSON)");
  cli.add_option("--frames", frames, "Frames to play (default: the scene's setting, else 600)");
  cli.add_option("--trace", tracePath, "Also write the transcript as JSON lines to this file");
  cli.add_option("--store", storePath, "Key-value store file (default: out/<scene>.store.db)");
  cli.add_option("--out", outDir, "Folder for what the run produces, such as shared screenshots (default: out/<scene>)");
  cli.add_flag("--paced", paced, "Sleep to the target frame rate, for runs against real services");
  cli.add_flag("--types", types, "List every registered type with its fields and operations");
  CLI11_PARSE(cli, argc, argv);

  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  if (types) return ListTypes(registry);
  if (scenePath.empty()) {
    std::cerr << "play: a scene file is required (see --help)\n";
    return 2;
  }

  std::string stem = std::filesystem::path(scenePath).stem().string();
  if (outDir.empty()) outDir = "out/" + stem;
  if (storePath.empty()) storePath = "out/" + stem + ".store.db";
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (auto parent = std::filesystem::path(storePath).parent_path(); !parent.empty())
    std::filesystem::create_directories(parent, ec);

  std::ofstream trace;
  if (!tracePath.empty()) {
    trace.open(tracePath);
    if (!trace) {
      std::cerr << "play: cannot write " << tracePath << '\n';
      return 1;
    }
  }

  try {
    engine::World world;
    world.SetSetting("store", storePath);
    world.SetSetting("outputDir", outDir);
    world.SetRecordSink([&](const engine::Record& r) {
      app::WriteTranscriptLine(std::cout, r);
      if (trace.is_open()) app::WriteTraceLine(trace, r);
    });
    scene::LoadedScene loaded = scene::LoadSceneFile(world, registry, scenePath);
    world.GetTime().paced = paced;
    world.StartUp();
    world.Run(frames >= 0 ? frames : loaded.frames);
    std::cout.flush();
  } catch (const scene::SceneError& e) {
    std::cerr << "play: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "play: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
