// The scene's "timeline": each entry checked against the loaded scene (its object, component,
// machine, operation, field or service named), then added to the timeline as what applies it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SceneReader.h"
#include "Timeline.h"
#include "engine/Input.h"

namespace fsm {
class Fsm;
}

namespace scene {

class TimelineReader : public SceneReader {
 public:
  explicit TimelineReader(const SceneReader& base) : SceneReader(base) {}
  void LoadTimeline(const nlohmann::json& tl, Timeline& timeline);

 private:
  std::function<void(engine::World&)> ParseEntry(const std::string& what, const nlohmann::json& e, const Where& where,
                                                 Timeline& timeline);
  engine::GameObject& TimelineObject(const nlohmann::json& e, const Where& where) const;
  engine::Component& TimelineComponent(const nlohmann::json& e, const Where& where) const;
  fsm::Fsm& TimelineMachine(const nlohmann::json& e, const Where& where) const;
  static engine::TouchPhase ParsePhase(const std::string& p);
  std::vector<engine::Touch> ReadTouches(const nlohmann::json& list, const Where& at) const;
};

}  // namespace scene
