// The engine's log and the run's records (log lines, events, states, service calls,
// inspections), each stamped with its frame and game time. Safe to write from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class LogLevel { Normal, Warning, Error };
const char* LevelName(LogLevel level);

// Call: what the layer asked of a service; Callback: what a service delivered back to the layer.
enum class RecordKind { Log, Event, State, Call, Inspect, Callback };

struct Record {
  RecordKind kind = RecordKind::Log;
  int frame = 0;
  double time = 0.0;
  LogLevel level = LogLevel::Normal;  // Log
  std::string text;                   // Log: the line; Call, Callback: the call's or callback's name;
                                      // Inspect: an action's "State[i]"
  std::string object;                 // Event, State, Inspect: the scene object (empty: the engine)
  std::string machine;                // Event, State: the state machine
  std::string name;                   // Event: the event; State: the state; Call, Callback: the service;
                                      // Inspect: the component's type
  // Call, Callback: arguments; Inspect: values; each as JSON text
  std::vector<std::pair<std::string, std::string>> values;
};

// The engine's log for the game's code: writes to the current world.
struct Debug {
  static void Log(std::string text);
  static void LogWarning(std::string text);
  static void LogError(std::string text);
};

}  // namespace engine
