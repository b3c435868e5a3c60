// The simulated analytics and remote-configuration service: remote values, latencies (frames,
// game seconds, at once, never), failures and dependency statuses scripted by scene data and
// tests. Completions are handed over from a worker thread, as the real service does, while the
// main thread waits for the hand-over so that runs repeat exactly. Every call is recorded.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/AnalyticsService.h"
#include "SimWorkers.h"
#include "engine/World.h"

namespace services {

struct Latency {
  enum class Kind { Now, Frames, Seconds, Never };
  Kind kind = Kind::Now;
  double amount = 0.0;
  static Latency Now() { return {}; }
  static Latency Frames(int frames) { return {Kind::Frames, static_cast<double>(frames)}; }
  static Latency Seconds(double seconds) { return {Kind::Seconds, seconds}; }
  static Latency Never() { return {Kind::Never, 0.0}; }
};

// How one asynchronous operation ends.
struct Outcome {
  std::optional<Latency> latency;            // none: the service's standing latency
  std::optional<std::string> failure;        // the error's message, raised when awaited
  std::optional<std::string> refusal;        // the error's message, raised by the call itself
  DependencyStatus status = DependencyStatus::Available;  // the dependency check's answer
};

class SimAnalyticsService final : public IAnalyticsService {
 public:
  enum class Operation { Check, Fetch, Activate };
  // Present: from the start; OnFirstRequest: created by the first request; Absent: none until a
  // dependency check answers Available, then created by the next request.
  enum class InstanceMode { Present, OnFirstRequest, Absent };

  struct LoggedEvent {
    std::string name;
    bool withParameters = false;
    std::vector<AnalyticsParameter> parameters;
  };

  explicit SimAnalyticsService(engine::World& world) : world_(world) {}

  // --- scripting ---
  void SetInstanceMode(InstanceMode mode);
  void SetRemoteValue(const std::string& key, std::string text) { remote_[key] = std::move(text); }
  void RemoveRemoteValue(const std::string& key) { remote_.erase(key); }
  void SetLatency(Latency latency) { latency_ = latency; }
  // The standing outcome of an operation, used when no one-off outcome is queued.
  void SetOutcome(Operation op, Outcome outcome) { Script(op).standing = std::move(outcome); }
  // One-off outcomes, used in order by the next calls of the operation.
  void QueueOutcome(Operation op, Outcome outcome) { Script(op).queued.push_back(std::move(outcome)); }
  // The next `times` event logs (every one when negative) raise std::runtime_error(message).
  void FailLogEvent(std::optional<std::string> message, int times = -1) {
    logEventError_ = message ? std::optional<ScriptedError>({std::move(*message), times}) : std::nullopt;
  }
  // Applies scene data: {"defaultInstance", "remoteValues", "latency", "check", "fetch", "activate",
  // "logEventError"}.
  // Keys not given keep their setting (a timeline "service" entry changes only what it names); a
  // remote value null removes it; an operation given replaces its queued outcomes.
  void Configure(const nlohmann::json& settings);

  // --- what it was asked and did ---
  // Every event logged, when the world captures records (so a long run keeps none).
  const std::vector<LoggedEvent>& Events() const { return events_; }
  int RemoteFetches() const { return remoteFetches_; }

  // --- IAnalyticsService ---
  bool DefaultInstance() override;
  engine::Future<DependencyStatus> CheckAndFixDependencies() override;
  void LogEvent(const std::string& name) override;
  void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) override;
  engine::Future<void> Fetch(engine::TimeSpan cacheExpiration) override;
  engine::Future<bool> Activate() override;
  RemoteValue GetValue(const std::string& key) override;

 private:
  struct ScriptedError {
    std::string message;
    int times = -1;
  };
  void RaiseIfLogEventFails();
  struct OperationScript {
    Outcome standing;
    std::deque<Outcome> queued;
  };
  OperationScript& Script(Operation op);
  Outcome Next(Operation op);
  // Runs `complete` after the latency: at once on the calling thread, or later on a worker.
  void Schedule(Latency latency, std::function<void()> complete);

  engine::World& world_;
  InstanceMode mode_ = InstanceMode::OnFirstRequest;
  bool instance_ = false;
  bool checkPassed_ = false;
  Latency latency_ = Latency::Frames(1);
  OperationScript check_, fetch_, activate_;
  std::map<std::string, std::string> remote_, fetched_, active_;
  bool fetchedPending_ = false;
  std::optional<engine::DateTime> lastFetch_;
  int remoteFetches_ = 0;
  std::vector<LoggedEvent> events_;
  std::vector<std::function<void()>> held_;  // completions that never come
  std::optional<ScriptedError> logEventError_;
  SimWorkers workers_{1};  // one hand-over at a time
};


}  // namespace services
