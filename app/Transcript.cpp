/*
 * Formats engine records in two ways: aligned text for people and one JSON object per line for
 * tools. Both writers switch on the record's kind, because the kind decides what the shared name
 * and text fields mean: name is an event, a state, a service or a component, for instance. The
 * text form passes strings through OneLine, while the JSON form relies on the serializer's own
 * escaping. Neither writer checks the stream, so that is left to the caller.
 */
#include "Transcript.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {

namespace {
// Control characters (and the Unicode line breaks) written as escapes, so that every record
// stays on one line.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Reading past the end yields 0, so a multi-byte sequence cut off at the end of the text matches
  // no case below and is copied as it is.
  auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned c = at(i);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      // An escape byte, for example, becomes \x1b.
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xc2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9f) {  // C1 controls, such as NEL
      out += fmt::format("\\u{:04x}", at(i + 1));
      // Skips the continuation byte; the loop's own increment passes the lead byte.
      i += 1;
    } else if (c == 0xe2 && at(i + 1) == 0x80 && (at(i + 2) == 0xa8 || at(i + 2) == 0xa9)) {  // U+2028, U+2029
      // For e2 80 a8 this is 0x2000 + 0xa8 - 0x80 = 0x2028.
      out += fmt::format("\\u{:04x}", 0x2000u + at(i + 2) - 0x80u);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Values as their JSON text (a text quoted), an absent one as `none`.
std::string Values(const engine::Record& r) {
  std::string s;
  for (const auto& [k, v] : r.values) {
    if (!s.empty()) s += ' ';
    // Only the bare JSON null becomes none; the text "null" still has its quotes here and so stays
    // distinct.
    s += OneLine(k) + '=' + (v == "null" ? std::string("none") : OneLine(v));
  }
  return s;
}

nlohmann::ordered_json JsonValues(const engine::Record& r) {
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  for (const auto& [k, v] : r.values) {
    // With exceptions turned off, malformed JSON gives a discarded value, and the raw text is then
    // stored as a string instead of losing the record.
    auto parsed = nlohmann::ordered_json::parse(v, nullptr, false);
    values[k] = parsed.is_discarded() ? nlohmann::ordered_json(v) : parsed;
  }
  return values;
}

// "Obj", "Obj:Component", "Obj/Machine", "Obj/Machine/State[0]", or "(engine)".
std::string InspectedName(const engine::Record& r) {
  if (r.object.empty()) return "(engine)";
  // A component name takes precedence over a machine or action path when both are set.
  if (!r.name.empty()) return r.object + ':' + r.name;
  if (!r.text.empty()) return r.object + '/' + r.text;
  return r.object;
}
}  // namespace

void WriteTranscriptLine(std::ostream& out, const engine::Record& r) {
  // Fixed widths keep the columns aligned: the frame takes six places and the time ten with three
  // decimals; longer numbers widen the column rather than being cut.
  std::string head = fmt::format("{:>6} {:>10.3f}  ", r.frame, r.time);
  switch (r.kind) {
    case engine::RecordKind::Log:
      out << head << fmt::format("{:<8} {}\n", engine::LevelName(r.level), OneLine(r.text));
      break;
    case engine::RecordKind::Event:
      out << head << fmt::format("{:<8} {}/{} <- {}\n", "event", OneLine(r.object), OneLine(r.machine), OneLine(r.name));
      break;
    case engine::RecordKind::State:
      out << head << fmt::format("{:<8} {}/{} -> {}\n", "state", OneLine(r.object), OneLine(r.machine), OneLine(r.name));
      break;
    case engine::RecordKind::Call:
      out << head << fmt::format("{:<8} {}.{}({})\n", "call", OneLine(r.name), OneLine(r.text), Values(r));
      break;
    case engine::RecordKind::Inspect:
      out << head << fmt::format("{:<8} {} {}\n", "inspect", OneLine(InspectedName(r)), Values(r));
      break;
    case engine::RecordKind::Callback:
      out << head << fmt::format("{:<8} {}.{}({})\n", "callback", OneLine(r.name), OneLine(r.text), Values(r));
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
      // An engine-wide record has no object and is written as null, where the text form prints
      // (engine).
      j["object"] = r.object.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.object);
      if (!r.name.empty()) j["component"] = r.name;
      if (!r.text.empty()) j["action"] = r.text;
      j["values"] = JsonValues(r);
      break;
    }
  }
  // An indent of -1 keeps the object on one line, and non-ASCII text stays as UTF-8. Invalid UTF-8
  // is replaced, where the default handler would throw.
  out << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace app
