/*
 * Registers a component type that exposes no fields or operations.
 */
#include "TEST.h"

#include "engine/Binding.h"

void TEST::Bind(engine::TypeBuilder<TEST>&) {}
