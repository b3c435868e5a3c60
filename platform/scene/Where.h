// Where a value sits in the scene data, for error messages ("object 'Hero', machine 'Flow',
// state 'Idle'"). The loader keeps a chain of parts on the stack as it descends and joins them
// into text only when it raises an error, so reading valid data builds no text at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scene {

class Where {
 public:
  // The scene as a whole: messages then name the file alone.
  Where() = default;
  // The first part of a chain. `pattern` is a format string with {0} the text and {1} the
  // number ("objects[{1}]", "object '{0}'"); both must outlive this part.
  explicit Where(const char* pattern, std::string_view text = {}, size_t number = 0)
      : pattern_(pattern), text_(text), number_(number) {}
  // A part below `parent` (", machine '{0}'", ".children"); the parent must outlive it.
  Where(const Where& parent, const char* pattern, std::string_view text = {}, size_t number = 0)
      : parent_(&parent), pattern_(pattern), text_(text), number_(number) {}

  // The parts joined, first part first; empty for the scene as a whole.
  std::string Text() const;

 private:
  const Where* parent_ = nullptr;
  const char* pattern_ = "";
  std::string_view text_;
  size_t number_ = 0;
};

}  // namespace scene
