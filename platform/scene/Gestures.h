// Gesture entries of the timeline script: one entry gives the per-frame input of a one- or
// more-finger drag, a two-finger pinch, or a mouse drag with the button held, computed for
// each frame as it is played.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace scene {

class Timeline;

// "drag", "pinch" or "mouseDrag".
bool IsGesture(std::string_view what);

// Adds gesture `e` (its "do" names the kind) from frame `frame` on. Bad values
// throw SceneError; `where` ("file: timeline[3] (drag)") starts the message.
void AddGesture(Timeline& timeline, const nlohmann::json& e, int frame, const std::string& where);

}  // namespace scene
