// The state machines of a scene object: variables, events, states with their actions and
// transitions. Action fields and variable values wait in the scene's pending reads until every
// object exists, as they may name a later one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SceneReader.h"
#include "fsm/Fsm.h"

namespace scene {

// A value read once every object exists, in scene order: the fields of a component or an
// action, or the value of a variable.
struct PendingRead {
  enum class Kind { Fields, Variable, Action };
  Kind kind;
  engine::GameObject* object;
  engine::Bindable* target;     // the component or the action
  const nlohmann::json* data;   // the fields or the value (an action may have no fields)
  fsm::Fsm* machine = nullptr;
  const fsm::State* state = nullptr;
  fsm::Variable* variable = nullptr;
  size_t index = 0;  // the action's place in its state
};

// The names of one list read so far (a machine's states, events or variables): a scan while the
// list is short, a hash table beyond that, so that checking a long list for names given twice
// stays linear. The names must outlive the table's use.
template <class T>
class NameTable {
 public:
  void Clear() {
    list_.clear();
    map_.clear();
  }
  T* Find(std::string_view name) const {
    if (list_.size() > SCAN_LIMIT) {
      auto it = map_.find(name);
      return it == map_.end() ? nullptr : it->second;
    }
    for (const auto& [n, item] : list_)
      if (n == name) return item;
    return nullptr;
  }
  // False, adding nothing, when the name is there already.
  bool Add(std::string_view name, T* item) {
    if (Find(name)) return false;
    list_.emplace_back(name, item);
    if (list_.size() > SCAN_LIMIT + 1)
      map_.emplace(name, item);
    else if (list_.size() == SCAN_LIMIT + 1)
      map_.insert(list_.begin(), list_.end());
    return true;
  }

 private:
  static constexpr size_t SCAN_LIMIT = 16;
  std::vector<std::pair<std::string_view, T*>> list_;
  std::unordered_map<std::string_view, T*> map_;
};

class MachineReader : public SceneReader {
 public:
  MachineReader(const SceneReader& base, std::vector<PendingRead>& pending) : SceneReader(base), pending_(pending) {}

  // The machine `m` at `index` in the machines of `obj`.
  void AddMachine(engine::GameObject& obj, const nlohmann::json& m, const Where& objWhere, size_t index);
  // A variable's value or an action's fields, now that every object exists; `object` names its object.
  void ReadPending(const PendingRead& p, const Where& object);

 private:
  void AddVariables(engine::GameObject& obj, fsm::Fsm& machine, const nlohmann::json& vars, const Where& where);
  void AddStateBody(engine::GameObject& obj, fsm::Fsm& machine, fsm::State& state, const nlohmann::json& s,
                    const Where& where);
  void CheckByName(const fsm::Action& action, const engine::FieldContext& ctx, const Where& where) const;
  void CheckTime(const fsm::FsmFloat& time, const Where& where) const;

  std::vector<PendingRead>& pending_;
  NameTable<fsm::Variable> variables_;  // of the machine being read
  NameTable<const nlohmann::json> events_;
  NameTable<fsm::State> states_;
  // Scratch instances for checking set-field values, one per component type for the whole scene.
  mutable std::unordered_map<const engine::TypeInfo*, std::unique_ptr<engine::Bindable>> scratch_;
};

// The value of `var` (an array: its elements) from `v`.
void ReadVariable(const SceneReader& reader, fsm::Variable& var, const nlohmann::json& v, const Where& where);

}  // namespace scene
