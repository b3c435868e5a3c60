/*
 * Registers a component that has only a summary, without fields or operations.
 */
#include "GaussianBlurController.h"

#include "engine/Binding.h"

void GaussianBlurController::Bind(engine::TypeBuilder<GaussianBlurController>& b) {
  b.Summary("Does nothing; scene data may attach it.");
}
