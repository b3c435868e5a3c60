/*
 * An empty binding: the type offers scene data no fields or operations.
 */
#include "GaussianBlurController.h"

#include "engine/Binding.h"

void GaussianBlurController::Bind(engine::TypeBuilder<GaussianBlurController>&) {}
