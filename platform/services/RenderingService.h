// Scene settings of the rendering stand-ins, under the scene key "rendering":
//   {"clearColor": [r, g, b], "quads": [{"rect": [x, y, w, h], "color": [r, g, b]}], "antiAliasing": n}
#pragma once

#include "engine/Registry.h"

namespace services {

engine::ServiceEntry RenderingServiceEntry();

}  // namespace services
