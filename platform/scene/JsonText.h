// Checks on the text of a JSON file that the JSON library does not make, or makes without
// saying where: nesting depth, a key written twice in one object, a number beyond a double.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace scene {

// Arrays and objects nested deeper than this refuse the file.
inline constexpr int MAX_JSON_NESTING = 2500;

// Throws SceneError ("source: line L, column C: ...") at the first such fault. Leaves
// malformed JSON to the parser, which reports it with its own place.
void CheckJsonText(std::string_view text, const std::string& source);

// Parses scene text with the checks above: SceneError for malformed JSON ("source: malformed
// JSON: ...") and for the faults CheckJsonText names, as if it had run first.
nlohmann::json ParseSceneText(std::string_view text, const std::string& source);

}  // namespace scene
