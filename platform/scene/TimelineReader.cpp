/*
 * Turns each timeline element into work for its frame, in two stages. While the scene loads,
 * LoadTimeline and ParseEntry look up what the element names and read its values, so a bad name
 * refuses the scene before play. The function that comes out is stored in the Timeline and runs at
 * its frame; gestures take their own way through AddGesture. The functions built here hold copies
 * of the values but plain pointers to their targets, which must still exist when the entry plays.
 */
#include "TimelineReader.h"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Gestures.h"
#include "Inspect.h"
#include "MachineReader.h"
#include "engine/Binding.h"
#include "fsm/Fsm.h"

namespace scene {

using nlohmann::json;

engine::GameObject& TimelineReader::TimelineObject(const json& e, const Where& where) const {
  std::string name = Text(e, "object", where);
  engine::GameObject* o = world_.FindObject(name);
  // Fail does not return, so the lookups here need no other path for a null result.
  if (!o) Fail(where, fmt::format("no object named '{}'", name));
  return *o;
}

engine::Component& TimelineReader::TimelineComponent(const json& e, const Where& where) const {
  engine::GameObject& o = TimelineObject(e, where);
  std::string type = Text(e, "component", where);
  // The type name must match exactly, and the first match wins when an object has several
  // components of one type.
  for (engine::Component* c : o.Components())
    if (c->Type() && c->Type()->name == type) return *c;
  Fail(where, fmt::format("object '{}' has no {} component", o.Name(), type));
}

fsm::Fsm& TimelineReader::TimelineMachine(const json& e, const Where& where) const {
  engine::GameObject& o = TimelineObject(e, where);
  std::string name = Text(e, "machine", where);
  fsm::Fsm* m = fsm::Fsm::Find(o, name);
  if (!m) Fail(where, fmt::format("object '{}' has no machine '{}'", o.Name(), name));
  return *m;
}

engine::TouchPhase TimelineReader::ParsePhase(const std::string& p) {
  if (p == "began") return engine::TouchPhase::Began;
  if (p == "moved") return engine::TouchPhase::Moved;
  if (p == "stationary") return engine::TouchPhase::Stationary;
  if (p == "ended") return engine::TouchPhase::Ended;
  if (p == "canceled") return engine::TouchPhase::Canceled;
  // This function has no Where to report with, so it throws a FieldError, which ReadTouches turns
  // into a scene error naming the touch.
  throw engine::FieldError("unknown touch phase '" + p + "'");
}

std::vector<engine::Touch> TimelineReader::ReadTouches(const json& list, const Where& at) const {
  std::vector<engine::Touch> out;
  Array(list, Where(at, ", \"touches\""));
  for (size_t i = 0; i < list.size(); ++i) {
    const json& t = list[i];
    const Where where(at, ", touches[{1}]", {}, i);
    Object(t, where);
    CheckKeys(t, {"id", "x", "y", "dx", "dy", "phase", "deltaTime", "tapCount"}, where);
    engine::Touch touch;
    touch.fingerId = Whole(t, "id", where, INT32_MIN, INT32_MAX, 0);
    touch.position = {Finite(t, "x", where, 0.0f), Finite(t, "y", where, 0.0f)};
    touch.deltaPosition = {Finite(t, "dx", where, 0.0f), Finite(t, "dy", where, 0.0f)};
    try {
      touch.phase = ParsePhase(t.contains("phase") ? Text(t, "phase", where) : std::string("moved"));
    } catch (const engine::FieldError& e) {
      Fail(where, e.what());
    }
    touch.deltaTime = Finite(t, "deltaTime", where, 0.0f);
    // Finite lets negative numbers through, so the sign is checked apart.
    if (touch.deltaTime < 0.0f) Fail(where, "\"deltaTime\" must not be negative");
    touch.tapCount = Whole(t, "tapCount", where, 0, INT32_MAX, 1);
    out.push_back(touch);
  }
  return out;
}

void TimelineReader::LoadTimeline(const json& tl, Timeline& timeline) {
  Array(tl, Where("timeline"));
  for (size_t i = 0; i < tl.size(); ++i) {
    const Where at("timeline[{1}]", {}, i);
    const json& e = Object(tl[i], at);
    if (!e.contains("frame")) Fail(at, "missing \"frame\"");
    // Frames count from 1. The fallback is not reached, as a missing "frame" is refused above.
    const int frame = Whole(e, "frame", at, 1, INT32_MAX, 1);
    std::string what = Text(e, "do", at);
    const Where did(at, " ({0})", what);
    const json* object = Find(e, "object");
    // The chain reads, for example, "timeline[3] (invoke), object 'Hero'". Its parts only point to
    // their parents and view their texts, so `at`, `did` and `what` have to live until the end of
    // this pass.
    const Where where = object && object->is_string() ? Where(did, ", object '{0}'", object->get_ref<const std::string&>()) : did;
    if (IsGesture(what)) {
      AddGesture(timeline, e, frame, source_ + ": " + where.Text());
      continue;
    }
    Timeline::Entry entry;
    entry.frame = frame;
    // Made into text now because the entry outlives the Where chain, which ends with this pass.
    entry.where = source_ + ": " + where.Text();
    entry.apply = ParseEntry(what, e, where, timeline);
    // These three kinds run before the touch list is rebuilt. A "touches" entry without this mark
    // would show its touches one frame late.
    entry.input = what == "touches" || what == "mouse" || what == "key";
    timeline.Add(std::move(entry));
  }
}

// Checks one element and returns what plays it. Each kind first refuses keys it does not know,
// then resolves its targets. The returned function must not refer to `e` or `where`, which are
// gone by the time it runs, so values are copied into it.
std::function<void(engine::World&)> TimelineReader::ParseEntry(const std::string& what, const json& e,
                                                               const Where& where, Timeline& timeline) {
  engine::World* w = &world_;
  if (what == "invoke") {
    CheckKeys(e, {"frame", "do", "object", "component", "op", "arg"}, where);
    engine::Component* c = &TimelineComponent(e, where);
    std::string op = Text(e, "op", where);
    const engine::OpInfo* info = c->Type()->FindOp(op);
    // An operation that exists but is not public gets the same message as one that does not exist.
    if (!info || !info->isPublic) Fail(where, fmt::format("unknown operation '{}' of {}", op, c->Type()->name));
    bool hasArg = e.contains("arg");
    if (hasArg && info->argType.empty()) Fail(where, fmt::format("operation '{}' takes no argument", op));
    json arg = hasArg ? e["arg"] : json();
    return [c, op, arg, hasArg, w](engine::World&) {
      try {
        // Without "arg" the operation gets a null pointer; with "arg": null it gets a pointer to a
        // JSON null.
        engine::Status s = engine::InvokeByName(*c, op, hasArg ? &arg : nullptr, {w, &c->gameObject(), nullptr});
        if (!s.Ok()) w->Log(engine::LogLevel::Error, s.error);
      } catch (...) {
        // Caught here, so an exception from the operation is logged as such and does not reach the
        // general handler in Timeline::ApplyRange.
        w->LogException(std::current_exception());
      }
    };
  }
  if (what == "set") {
    CheckKeys(e, {"frame", "do", "object", "component", "field", "value"}, where);
    engine::Component* c = &TimelineComponent(e, where);
    std::string field = Text(e, "field", where);
    // Asked before the search for a settable field, so that a read-only field gets its own message
    // and not "unknown field".
    if (c->Type()->FindReadOnly(field)) Fail(Where(where, ", field '{0}'", field), engine::ReadOnlyError(*c->Type()));
    if (!c->Type()->FindField(field)) Fail(where, fmt::format("unknown field '{}' of {}", field, c->Type()->name));
    if (!e.contains("value")) Fail(where, "missing \"value\"");
    json value = e["value"];
    // Check the value's type now, on a scratch instance.
    auto scratch = c->Type()->Create();
    // The scratch instance takes the value in the context of the real component's object, so the
    // live component keeps its own value until the frame comes.
    engine::Status check = engine::SetFieldByName(*scratch, field, value, {w, &c->gameObject(), nullptr});
    if (!check.Ok()) Fail(where, check.error);
    return [c, field, value, w](engine::World&) {
      engine::Status s = engine::SetFieldByName(*c, field, value, {w, &c->gameObject(), nullptr});
      if (!s.Ok()) w->Log(engine::LogLevel::Error, s.error);
    };
  }
  if (what == "setVariable") {
    CheckKeys(e, {"frame", "do", "object", "machine", "variable", "value"}, where);
    fsm::Fsm* m = &TimelineMachine(e, where);
    std::string name = Text(e, "variable", where);
    fsm::Variable* var = m->FindVariable(name);
    if (!var) Fail(where, fmt::format("machine '{}' has no variable '{}'", m->name, name));
    if (!e.contains("value")) Fail(where, "missing \"value\"");
    // ReadVariable works on a copy, which starts with all the variable has; the machine's own
    // variable is left alone while loading.
    fsm::Variable parsed = *var;
    ReadVariable(*this, parsed, e["value"], Where(where, ", variable '{0}'", name));
    return [var, parsed](engine::World&) {
      // Only the contents are carried over, so the rest of the variable stays as it is at that
      // frame.
      var->value = parsed.value;
      var->elements = parsed.elements;
    };
  }
  if (what == "event") {
    CheckKeys(e, {"frame", "do", "object", "machine", "event"}, where);
    fsm::Fsm* m = &TimelineMachine(e, where);
    std::string ev = Text(e, "event", where);
    if (!m->HasEvent(ev)) Fail(where, fmt::format("unknown event '{}' of machine '{}'", ev, m->name));
    return [m, ev](engine::World&) { m->SendEvent(ev); };
  }
  if (what == "enable") {
    CheckKeys(e, {"frame", "do", "object", "component", "enabled"}, where);
    engine::Component* c = &TimelineComponent(e, where);
    if (!e.contains("enabled") || !e["enabled"].is_boolean()) Fail(where, "\"enabled\" must be true or false");
    bool en = e["enabled"].get<bool>();
    return [c, en](engine::World&) { c->SetEnabled(en); };
  }
  if (what == "active") {
    CheckKeys(e, {"frame", "do", "object", "active"}, where);
    engine::GameObject* o = &TimelineObject(e, where);
    if (!e.contains("active") || !e["active"].is_boolean()) Fail(where, "\"active\" must be true or false");
    bool a = e["active"].get<bool>();
    return [o, a](engine::World&) { o->SetActive(a); };
  }
  if (what == "timeScale") {
    CheckKeys(e, {"frame", "do", "value"}, where);
    if (!e.contains("value")) Fail(where, "missing \"value\"");
    // The fallback of 1 is not used, since "value" is required above.
    float v = TimeScale(e, "value", where, 1.0f);
    return [v](engine::World& world) { world.SetTimeScale(v); };
  }
  if (what == "screen") {
    CheckKeys(e, {"frame", "do", "width", "height"}, where);
    if (!e.contains("width") || !e["width"].is_number_integer() || !e.contains("height") ||
        !e["height"].is_number_integer())
      Fail(where, "\"width\" and \"height\" must be whole pixels");
    std::pair<int, int> size = ScreenSize(e["width"], e["height"], where);
    int wd = size.first, ht = size.second;
    return [wd, ht](engine::World& world) { world.GetScreen().SetResolution(wd, ht, true); };
  }
  if (what == "touches") {
    CheckKeys(e, {"frame", "do", "touches", "frames"}, where);
    // An entry without "touches" reads as an empty list, which lifts all held fingers when played.
    // Being a named constant, it lets the choice below bind by reference without copying the
    // array.
    static const json NO_TOUCHES = json::array();
    std::vector<engine::Touch> touches = ReadTouches(e.contains("touches") ? e["touches"] : NO_TOUCHES, where);
    int frames = Whole(e, "frames", where, 1, INT32_MAX, 1);
    Timeline* t = &timeline;
    // A later entry replaces what an earlier one still holds. With frame 10 and frames 3, the
    // touches are seen in frames 10, 11 and 12. The function keeps the timeline's address, so the
    // timeline must not be moved after loading.
    return [t, touches, frames](engine::World&) { t->HoldTouches(touches, frames); };
  }
  if (what == "mouse") {
    CheckKeys(e, {"frame", "do", "button", "x", "y"}, where);
    // Empty means the entry does not mention the button, which then keeps its state. The axes have
    // no such case: an absent x or y is played as 0.
    std::optional<bool> button;
    if (e.contains("button")) {
      if (!e["button"].is_boolean()) Fail(where, "\"button\" must be true or false");
      button = e["button"].get<bool>();
    }
    float x = Finite(e, "x", where, 0.0f);
    float y = Finite(e, "y", where, 0.0f);
    return [button, x, y](engine::World& world) {
      if (button) world.GetInput().SetMouseButton(0, *button);
      world.GetInput().SetMouseAxes(x, y);
    };
  }
  if (what == "key") {
    CheckKeys(e, {"frame", "do", "key", "down"}, where);
    std::string key = Text(e, "key", where);
    if (!e.contains("down") || !e["down"].is_boolean()) Fail(where, "\"down\" must be true or false");
    bool down = e["down"].get<bool>();
    return [key, down](engine::World& world) { world.GetInput().SetKey(key, down); };
  }
  if (what == "service") {
    CheckKeys(e, {"frame", "do", "service", "settings"}, where);
    std::string key = Text(e, "service", where);
    const engine::ServiceEntry* entry = reg_.FindService(key);
    if (!entry) Fail(where, fmt::format("unknown service '{}'", key));
    // A service may be configurable at loading and still have no change function; only those with
    // one can appear in the timeline.
    if (!entry->change) Fail(where, fmt::format("the {} service cannot change during a run", key));
    if (!e.contains("settings")) Fail(where, "missing \"settings\"");
    try {
      // `change` itself runs now, and what it returns runs at the frame, so settings it refuses by
      // throwing are reported while loading.
      return entry->change(world_, e["settings"]);
    } catch (const engine::SettingError& ex) {
      // SettingPath joins the place of the entry and the setting's own name into one path, so the
      // message points at the setting inside "settings".
      std::string path = engine::SettingError::SettingPath(Where(where, ", settings").Text(), ex.Setting());
      Fail(Where("{0}", path), ex.Problem());
    } catch (const std::exception& ex) {
      Fail(Where(where, ", settings"), ex.what());
    }
  }
  if (what == "inspect") {
    CheckKeys(e, {"frame", "do", "object", "component", "machine", "state", "action", "asset"}, where);
    // The most specific target is looked for first: an asset, then a component, then a machine or
    // one of its actions, then the object. With none of them the engine is inspected.
    if (e.contains("asset")) {
      std::string name = Text(e, "asset", where);
      engine::Bindable* a = world_.FindAsset<engine::Bindable>(name);
      if (!a || !a->Type()) Fail(where, fmt::format("no asset named '{}'", name));
      return InspectAsset(*a, name);
    }
    if (!e.contains("object")) {
      for (const char* key : {"component", "machine", "state", "action"})
        if (e.contains(key)) Fail(where, fmt::format("\"{}\" needs an \"object\"", key));
      return InspectEngine();
    }
    if (e.contains("component")) return InspectComponent(TimelineComponent(e, where));
    if (e.contains("machine")) {
      fsm::Fsm& m = TimelineMachine(e, where);
      if (!e.contains("state") && !e.contains("action")) return InspectMachine(m);
      std::string sname = Text(e, "state", where);
      fsm::State* st = m.FindState(sname);
      if (!st) Fail(where, fmt::format("machine '{}' has no state '{}'", m.name, sname));
      // A missing "action" becomes null and fails the check below, so a state alone is refused
      // too. For a state with 3 actions, 0 to 2 pass; 3, -1 and 1.0 do not, the last two because
      // they are not stored as unsigned numbers.
      const json& index = e.contains("action") ? e["action"] : json();
      if (!index.is_number_unsigned() || index.get<uint64_t>() >= st->actions.size())
        Fail(where, fmt::format("\"action\" must be the index of an action of state '{}' (it has {})", sname,
                                st->actions.size()));
      return InspectAction(m, *st, index.get<size_t>());
    }
    if (e.contains("state") || e.contains("action")) Fail(where, "\"state\" and \"action\" need a \"machine\"");
    return InspectObject(TimelineObject(e, where));
  }
  Fail(where, fmt::format("unknown timeline entry '{}'", what));
}

}  // namespace scene
