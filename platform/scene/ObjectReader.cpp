/*
 * Turns the scene's JSON objects into engine objects in two passes. The first walks the tree with
 * an explicit stack, creating each object with its components and machines and noting field
 * values, variable values and action data in a shared pending list. The second goes through that
 * list once the whole tree exists, so a value can name an object that comes later in the scene.
 * The list holds pointers into the JSON, which must therefore stay unchanged until the second pass
 * is over.
 */
#include "ObjectReader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "SceneLoader.h"
#include "engine/Binding.h"

namespace scene {

using nlohmann::json;

// Objects in scene order, each before its children, without recursion: the depth is bounded
// by MAX_OBJECT_NESTING and nothing else. The values waiting for every object are read last.
void ObjectReader::CreateObjects(const json& roots) {
  struct Pending {
    const json* data;
    engine::GameObject* parent;
    int level;
    size_t index;  // in the parent's children, or among the roots
  };
  std::vector<Pending> todo;
  // Pushed last to first, so that the first is popped first. With roots A (children A1, A2) and B
  // the stack gives A, then A1, A2, and only then B.
  for (size_t i = roots.size(); i-- > 0;) todo.push_back({&roots[i], nullptr, 1, i});
  while (!todo.empty()) {
    // Copied out before the pop, as the pushes below may move the stack's storage.
    Pending p = todo.back();
    todo.pop_back();
    const json* children = nullptr;
    engine::GameObject& obj = CreateObject(*p.data, p.parent, p.index, children);
    if (!children) continue;
    const Where where("object '{0}'", obj.Name());
    Array(*children, Where(where, ".children"));
    // An object at the deepest level may still have an empty "children" list; one entry in it is
    // enough to fail.
    if (!children->empty() && p.level >= MAX_OBJECT_NESTING)
      Fail(where, fmt::format("children nested deeper than {} levels of objects", MAX_OBJECT_NESTING));
    for (size_t i = children->size(); i-- > 0;) todo.push_back({&(*children)[i], &obj, p.level + 1, i});
  }
  ReadPending();
}

// The object's children, to create after it, go to `children`.
engine::GameObject& ObjectReader::CreateObject(const json& o, engine::GameObject* parent, size_t index, const json*& children) {
  // By its name when it has one, else by its place: "objects[3]", "object 'Parent'.children[0]".
  const Where parentAt("object '{0}'", parent ? std::string_view(parent->Name()) : std::string_view());
  const Where place = parent ? Where(parentAt, ".children[{1}]", {}, index) : Where("objects[{1}]", {}, index);
  // Looked up before `o` is known to be an object, which NameOf allows, so that even the error for
  // a wrong type can say where it is.
  const std::string* named = NameOf(o);
  const Where at = named ? Where("object '{0}'", *named) : place;
  Object(o, at);
  static constexpr std::string_view KEYS[] = {"name", "tag", "active", "position", "rotation", "components", "machines", "children"};
  auto [name, tag, active, position, rotation, components, machines, kids] = Members(o, KEYS, at);
  // Stays null when the key is absent, which tells CreateObjects there is nothing to push.
  children = kids;
  engine::GameObject& obj = world_.CreateObject(TextOf(name, "name", at), parent);
  const Where where("object '{0}'", obj.Name());
  if (tag) obj.SetTag(TextOf(tag, "tag", where));
  if (active) {
    if (!active->is_boolean()) Fail(Where(where, ", \"active\""), "expected true or false");
    obj.SetActive(active->get<bool>());
  }
  // The vector reader's errors know nothing of the scene, so they are caught and thrown again with
  // the object's name.
  try {
    if (position) obj.transform().SetPosition(engine::ReadVector3(*position));
    if (rotation) obj.transform().SetEulerAngles(engine::ReadVector3(*rotation));
  } catch (const std::exception& e) {
    Fail(Where(where, ", transform"), e.what());
  }
  // Components come before machines whatever the order of the keys in the JSON, and their pending
  // reads therefore come first as well.
  if (components) {
    const json& comps = Array(*components, Where(where, ".components"));
    for (size_t i = 0; i < comps.size(); ++i) AddComponent(obj, comps[i], Where(where, ", components[{1}]", {}, i));
  }
  if (machines) {
    Array(*machines, Where(where, ".machines"));
    for (size_t i = 0; i < machines->size(); ++i) machines_.AddMachine(obj, (*machines)[i], where, i);
  }
  return obj;
}

void ObjectReader::AddComponent(engine::GameObject& obj, const json& c, const Where& at) {
  Object(c, at);
  static constexpr std::string_view KEYS[] = {"type", "enabled", "fields"};
  auto [typeText, enabled, fields] = Members(c, KEYS, at);
  std::string type = TextOf(typeText, "type", at);
  const engine::TypeInfo* info = reg_.FindType(type);
  // "Fsm" is a registered type but is refused here: machines are given under "machines" and built
  // by MachineReader.
  if (!info || info->kind != engine::TypeKind::Component || type == "Fsm")
    Fail(at, fmt::format("unknown component type '{}'", type));
  std::unique_ptr<engine::Bindable> created = info->Create();
  auto* comp = dynamic_cast<engine::Component*>(created.release());
  // Ownership moves from the Bindable pointer through the cast to a Component one, and then to the
  // world; the reference is kept for the steps below.
  engine::Component& ref = world_.AttachComponent(obj, std::unique_ptr<engine::Component>(comp));
  // Applied at once, so a component is already enabled or disabled when its fields are read.
  if (enabled) {
    const Where object("object '{0}'", obj.Name());
    const Where where(object, ", component {0}", info->name);
    if (!enabled->is_boolean()) Fail(Where(where, ", \"enabled\""), "expected true or false");
    ref.SetEnabled(enabled->get<bool>());
  }
  // Read in place once every object exists: the scene's JSON outlives the loading.
  if (fields) pending_.push_back({PendingRead::Kind::Fields, &obj, &ref, fields});
}

void ObjectReader::ReadPending() {
  for (const PendingRead& p : pending_) {
    const Where object("object '{0}'", p.object->Name());
    // An entry of this kind is added only when "fields" was given, so its data is never null.
    if (p.kind == PendingRead::Kind::Fields)
      SetFields(*p.target, *p.data, {&world_, p.object, nullptr}, Where(object, ", component {0}", p.target->Type()->name));
    else
      machines_.ReadPending(p, object);
  }
}

}  // namespace scene
