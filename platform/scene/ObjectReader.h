// The scene's objects with their components and machines, each object before its children;
// field and variable values, which may name a later object, are read once every object exists.
#pragma once

#include <cstddef>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "MachineReader.h"
#include "SceneReader.h"

namespace scene {

class ObjectReader : public SceneReader {
 public:
  explicit ObjectReader(const SceneReader& base) : SceneReader(base) {}
  // The objects `roots` (the scene's "objects") and everything below them.
  void CreateObjects(const nlohmann::json& roots);

 private:
  engine::GameObject& CreateObject(const nlohmann::json& o, engine::GameObject* parent, size_t index,
                                   const nlohmann::json*& children);
  void AddComponent(engine::GameObject& obj, const nlohmann::json& c, const Where& at);
  void ReadPending();

  std::vector<PendingRead> pending_;
  MachineReader machines_{*this, pending_};
};

}  // namespace scene
