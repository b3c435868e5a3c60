// Compact text of a world's records, so a test can compare what happened with one list.
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/World.h"

namespace testing_support {

// "3 event Obj/Machine <- PING", "3 state Obj/Machine -> B", "3 error text", "3 inspect Obj a=1 b=2".
inline std::string RecordText(const engine::Record& r) {
  switch (r.kind) {
    case engine::RecordKind::Log:
      return fmt::format("{} {} {}", r.frame, engine::LevelName(r.level), r.text);
    case engine::RecordKind::Event:
      return fmt::format("{} event {}/{} <- {}", r.frame, r.object, r.machine, r.name);
    case engine::RecordKind::State:
      return fmt::format("{} state {}/{} -> {}", r.frame, r.object, r.machine, r.name);
    case engine::RecordKind::Call:
      return fmt::format("{} call {}.{}", r.frame, r.name, r.text);
    case engine::RecordKind::Callback:
      return fmt::format("{} callback {}.{}", r.frame, r.name, r.text);
    case engine::RecordKind::Inspect: {
      std::string s = fmt::format("{} inspect {}{}{}", r.frame, r.object.empty() ? "(engine)" : r.object,
                                  r.name.empty() ? "" : ":" + r.name, r.text.empty() ? "" : "/" + r.text);
      for (const auto& [k, v] : r.values) s += " " + k + "=" + v;
      return s;
    }
  }
  return {};
}

// A recorded argument (JSON text) as plain text: a text without its quotes, anything else as written.
inline std::string ArgText(const std::string& json) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  return j.is_string() ? j.get<std::string>() : json;
}

// A text as a recorded argument holds it.
inline std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// The records of the given kinds, as text.
inline std::vector<std::string> RecordLines(const engine::World& world, std::vector<engine::RecordKind> kinds) {
  std::vector<std::string> out;
  for (const auto& r : world.Records())
    for (auto k : kinds)
      if (r.kind == k) out.push_back(RecordText(r));
  return out;
}

}  // namespace testing_support
