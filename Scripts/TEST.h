// Attached by scene data; does nothing in any frame.
#pragma once

#include "engine/Component.h"
#include "engine/Registry.h"

class TEST : public engine::Component {
 public:
  void Start() override {}
  void Update() override {}

  static void Bind(engine::TypeBuilder<TEST>& b);
};
