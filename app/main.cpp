// play: loads a scene, plays it and prints its transcript.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "Transcript.h"
#include "engine/World.h"
#include "fsm/Action.h"
#include "io/KeyValueStore.h"
#include "io/WebRequest.h"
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

namespace fs = std::filesystem;

// Exit statuses (README): the scene played and everything it produced was written; the scene or
// something the run reads or writes was refused; the command line was wrong.
constexpr int PLAYED = 0, REFUSED = 1, USAGE = 2;

// Creates `dir` with its parents when missing; returns why it cannot be written into, or nothing.
std::string WritableFolder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) return ec ? ec.message() : "not a folder";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

fs::path FolderOf(const std::string& file) {
  fs::path parent = fs::path(file).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// An output stream of the run: the first failure to write it is kept with its reason.
struct Output {
  std::string name;
  std::string failure;
  void Check(std::ostream& out) {
    if (failure.empty() && !out) failure = errno ? std::strerror(errno) : "write failed";
  }
};

// Single-precision defaults as written in scene data (0.1, not 0.10000000149011612).
void ShortenFloats(nlohmann::json& v) {
  if (v.is_number_float()) {
    std::string text = fmt::format("{}", static_cast<float>(v.get<double>()));
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    v = nlohmann::json::parse(text);
  } else if (v.is_array()) {
    for (auto& e : v) ShortenFloats(e);
  }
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
      if (f.typeName.find("float") != std::string::npos || f.typeName.find("vector3") != std::string::npos)
        ShortenFloats(v);
      std::cout << fmt::format("  field {} : {} = {}{}\n", f.name, f.typeName, v.dump(), Marks(f));
      if (!f.tooltip.empty()) std::cout << fmt::format("      tooltip \"{}\"\n", f.tooltip);
    }
    for (const auto& f : t->readOnly) std::cout << fmt::format("  read-only {} : {}\n", f.name, f.typeName);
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
  bool types = false, paced = false, network = false;
  cli.add_option("scene", scenePath, "Scene file (JSON)");
  cli.add_option("--frames", frames, "Frames to play (default: the scene's setting, else 600)")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()));
  cli.add_option("--trace", tracePath, "Also write the transcript as JSON lines to this file");
  cli.add_option("--store", storePath, "Key-value store file kept between runs (default: a fresh store for each run)");
  cli.add_option("--out", outDir, "Folder for what the run produces, such as shared screenshots (default: out/<scene>)");
  cli.add_flag("--paced", paced, "Sleep to the target frame rate, for runs against real services");
  cli.add_flag("--network", network, "Let web requests leave this machine (default: answered as offline)");
  cli.add_flag("--types", types, "List every registered type with its fields and operations");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? PLAYED : USAGE;  // --help prints and succeeds
  }

  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  if (types) return ListTypes(registry);
  if (scenePath.empty()) {
    std::cerr << "play: a scene file is required (see --help)\n";
    return USAGE;
  }
  // A closed pipe is reported as a failed write, not by the signal.
  std::signal(SIGPIPE, SIG_IGN);

  std::string stem = fs::path(scenePath).stem().string();
  if (outDir.empty()) outDir = "out/" + stem;

  Output transcript{"the transcript on standard output", {}}, traceOut{"the trace '" + tracePath + "'", {}};
  std::ofstream trace;
  try {
    engine::World world;
    if (network) world.SetSetting("network", "allow");
    world.SetSetting("outputDir", outDir);
    world.SetRecordSink([&](const engine::Record& r) {
      app::WriteTranscriptLine(std::cout, r);
      transcript.Check(std::cout);
      if (trace.is_open()) {
        app::WriteTraceLine(trace, r);
        traceOut.Check(trace);
      }
    });
    // The scene is loaded with a fresh store in memory, so that a refused scene leaves no file
    // behind; a --store file is opened once every folder the run writes into has been checked.
    scene::LoadedScene loaded = scene::LoadSceneFile(world, registry, scenePath);

    if (std::string why = WritableFolder(outDir); !why.empty()) {
      std::cerr << "play: cannot write the output folder '" << outDir << "': " << why << '\n';
      return REFUSED;
    }
    if (std::string why = storePath.empty() ? "" : WritableFolder(FolderOf(storePath)); !why.empty()) {
      std::cerr << "play: cannot write the store folder '" << FolderOf(storePath).string() << "': " << why << '\n';
      return REFUSED;
    }
    if (!tracePath.empty()) {
      std::error_code ec;
      fs::create_directories(FolderOf(tracePath), ec);
      errno = 0;
      trace.open(tracePath);
      std::string why = trace ? "" : ec ? ec.message() : errno ? std::strerror(errno) : "cannot be opened";
      if (!why.empty()) {
        std::cerr << "play: cannot write " << traceOut.name << ": " << why << '\n';
        return REFUSED;
      }
    }
    if (!storePath.empty()) {  // without --store the run keeps the fresh store it loaded with
      world.SetSetting("store", storePath);
      world.Install<engine::KeyValueStore>(engine::KeyValueStore::Open(storePath));
    }

    world.GetTime().paced = paced;
    world.StartUp();
    world.Run(frames >= 0 ? frames : loaded.frames);
    std::cout.flush();
    if (const auto* web = world.Find<engine::WebRequests>(); web && web->KeptOffline() > 0)
      std::cerr << fmt::format("play: note: {} web request(s) beyond this machine answered as offline (the first to {}); "
                               "--network lets them out\n",
                               web->KeptOffline(), web->FirstKeptOffline());
  } catch (const std::exception& e) {
    std::cerr << "play: " << e.what() << '\n';
    return REFUSED;
  }

  std::cout.flush();
  transcript.Check(std::cout);
  if (trace.is_open()) {
    trace.close();
    traceOut.Check(trace);
  }
  int status = PLAYED;
  for (const Output* o : {&transcript, &traceOut})
    if (!o->failure.empty()) {
      std::cerr << "play: cannot write " << o->name << ": " << o->failure << '\n';
      status = REFUSED;
    }
  return status;
}
