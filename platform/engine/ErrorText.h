// The message of a caught error, whatever its kind, for the game's error lines.
#pragma once

#include <exception>
#include <string>

namespace engine {

inline std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace engine
