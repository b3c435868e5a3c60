/*
 * Registers a summary for a component with empty frame methods.
 */
#include "TEST.h"

#include "engine/Binding.h"

void TEST::Bind(engine::TypeBuilder<TEST>& b) { b.Summary("Does nothing; scene data may attach it."); }
