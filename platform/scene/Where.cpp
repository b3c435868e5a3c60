/*
 * Walks from the innermost part up through its parents, then formats them in reverse, so the
 * outermost place comes first.
 */
#include "Where.h"

#include <vector>

#include <fmt/format.h>

namespace scene {

std::string Where::Text() const {
  std::vector<const Where*> parts;
  for (const Where* w = this; w; w = w->parent_) parts.push_back(w);
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    out += fmt::format(fmt::runtime((*it)->pattern_), (*it)->text_, (*it)->number_);
  return out;
}

}  // namespace scene
