// Shares a screenshot of the current frame, taken at the end of the frame, with a text.
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Registry.h"
#include "engine/Routine.h"

class Sharing : public engine::Component {
 public:
  // Starts the capture and returns at once; each call shares its own capture.
  void ShareWithScreenshots(std::string text);

  static void Bind(engine::TypeBuilder<Sharing>& b);

 private:
  engine::Routine DoShareScreenshot(std::string text);
};
