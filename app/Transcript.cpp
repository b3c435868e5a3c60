#include "Transcript.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {

namespace {
// Values as their JSON text (a text quoted), an absent one as `none`.
std::string Values(const engine::Record& r) {
  std::string s;
  for (const auto& [k, v] : r.values) {
    if (!s.empty()) s += ' ';
    s += k + '=' + (v == "null" ? std::string("none") : v);
  }
  return s;
}

nlohmann::ordered_json JsonValues(const engine::Record& r) {
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  for (const auto& [k, v] : r.values) {
    auto parsed = nlohmann::ordered_json::parse(v, nullptr, false);
    values[k] = parsed.is_discarded() ? nlohmann::ordered_json(v) : parsed;
  }
  return values;
}

// "Obj", "Obj:Component", "Obj/Machine", "Obj/Machine/State[0]", or "(engine)".
std::string InspectedName(const engine::Record& r) {
  if (r.object.empty()) return "(engine)";
  if (!r.name.empty()) return r.object + ':' + r.name;
  if (!r.text.empty()) return r.object + '/' + r.text;
  return r.object;
}
}  // namespace

void WriteTranscriptLine(std::ostream& out, const engine::Record& r) {
  std::string head = fmt::format("{:>6} {:>10.3f}  ", r.frame, r.time);
  switch (r.kind) {
    case engine::RecordKind::Log:
      out << head << fmt::format("{:<8} {}\n", engine::LevelName(r.level), r.text);
      break;
    case engine::RecordKind::Event:
      out << head << fmt::format("{:<8} {}/{} <- {}\n", "event", r.object, r.machine, r.name);
      break;
    case engine::RecordKind::State:
      out << head << fmt::format("{:<8} {}/{} -> {}\n", "state", r.object, r.machine, r.name);
      break;
    case engine::RecordKind::Call:
      out << head << fmt::format("{:<8} {}.{}({})\n", "call", r.name, r.text, Values(r));
      break;
    case engine::RecordKind::Inspect:
      out << head << fmt::format("{:<8} {} {}\n", "inspect", InspectedName(r), Values(r));
      break;
    case engine::RecordKind::Callback:
      out << head << fmt::format("{:<8} {}.{}({})\n", "callback", r.name, r.text, Values(r));
      break;
  }
}

void WriteTraceLine(std::ostream& out, const engine::Record& r) {
  nlohmann::ordered_json j;  // keys in the documented order: frame, time, kind, then the kind's own
  j["frame"] = r.frame;
  j["time"] = r.time;
  switch (r.kind) {
    case engine::RecordKind::Log:
      j["kind"] = "log";
      j["level"] = engine::LevelName(r.level);
      j["text"] = r.text;
      break;
    case engine::RecordKind::Event:
      j["kind"] = "event";
      j["object"] = r.object;
      j["machine"] = r.machine;
      j["event"] = r.name;
      break;
    case engine::RecordKind::State:
      j["kind"] = "state";
      j["object"] = r.object;
      j["machine"] = r.machine;
      j["state"] = r.name;
      break;
    case engine::RecordKind::Call: {
      j["kind"] = "call";
      j["service"] = r.name;
      j["call"] = r.text;
      j["args"] = JsonValues(r);
      break;
    }
    case engine::RecordKind::Callback: {
      j["kind"] = "callback";
      j["service"] = r.name;
      j["callback"] = r.text;
      j["args"] = JsonValues(r);
      break;
    }
    case engine::RecordKind::Inspect: {
      j["kind"] = "inspect";
      j["object"] = r.object.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.object);
      if (!r.name.empty()) j["component"] = r.name;
      if (!r.text.empty()) j["action"] = r.text;
      j["values"] = JsonValues(r);
      break;
    }
  }
  out << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace app
