/*
 * Plays scripted answers to analytics and remote-configuration calls. Each asynchronous operation
 * records its call, takes its next Outcome, and either throws at once for a refusal or schedules a
 * completion that records the callback and settles the promise. Remote values pass through three
 * maps: scripting writes `remote_`, a remote Fetch copies it to `fetched_`, and Activate copies
 * that to `active_`, the one GetValue reads. A changed value is therefore seen after a successful
 * Fetch followed by a successful Activate, in that order. Scene settings reach the same scripting
 * methods through Configure, which the service entry at the end connects to the world.
 */
#include "SimAnalyticsService.h"
#include "ServiceEntries.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Binding.h"

namespace services {

namespace {
constexpr const char* SERVICE = "analytics";

// The body of an operation's completion: a fault inside it fails the operation.
template <typename T, typename Body>
std::function<void()> Completing(engine::Promise<T> promise, Body body) {
  // The lambda holds its own copy of the promise, while the caller takes the future from the
  // original afterwards; both must refer to one result. `mutable` lets the body settle the
  // captured copy.
  return [promise, body]() mutable {
    try {
      body(promise);
    } catch (...) {
      // An exception thrown while recording or settling reaches the code awaiting the operation,
      // instead of escaping into the worker or, with latency Now, out of the service call itself.
      promise.SetException(std::current_exception());
    }
  };
}

// Pairs go into an array rather than an object, so the record keeps their order and any repeated
// names: two parameters give [[name, value], [name, value]], and an empty list gives [].
engine::CallArg ParametersArg(const std::vector<AnalyticsParameter>& parameters) {
  nlohmann::json j = nlohmann::json::array();
  for (const auto& p : parameters) j.push_back({p.name, p.value});
  return engine::CallArg::Json(j.dump());
}

// Lets a completion without a failure record an empty value under the same key, so both endings
// leave records of the same shape.
engine::CallArg Failure(const std::optional<std::string>& failure) { return failure; }
}  // namespace

// Takes effect at once: switching to OnFirstRequest or Absent drops an instance that already
// exists. `checkPassed_` is kept, so after an earlier Available answer, Absent mode creates the
// instance on the next request.
void SimAnalyticsService::SetInstanceMode(InstanceMode mode) {
  mode_ = mode;
  instance_ = mode == InstanceMode::Present;
}

SimAnalyticsService::OperationScript& SimAnalyticsService::Script(Operation op) {
  switch (op) {
    case Operation::Check: return check_;
    case Operation::Fetch: return fetch_;
    case Operation::Activate: break;
  }
  return activate_;
}

// With two outcomes queued, the first two calls use them in order and the third falls back to the
// standing one, which is copied and so repeats. The outcome is taken when the operation is called,
// so later scripting leaves operations under way as they are.
Outcome SimAnalyticsService::Next(Operation op) {
  OperationScript& s = Script(op);
  if (s.queued.empty()) return s.standing;
  Outcome o = std::move(s.queued.front());
  s.queued.pop_front();
  return o;
}

void SimAnalyticsService::Schedule(Latency latency, std::function<void()> complete) {
  // The worker completes the work and its future; the main thread waits for it, so the awaiting
  // body resumes in this frame's continuations whatever the threads' timing.
  if (latency.kind == Latency::Kind::Now) {
    // Runs on the calling thread before the operation has returned its future, so its effects on
    // the service are already in place when the caller gets control back.
    complete();  // already complete when awaited
    return;
  }
  // The task keeps `this`, so the service has to outlive the tasks it has posted to the world.
  auto onWorker = [this, complete = std::move(complete)] {
    std::vector<std::function<void()>> job{complete};
    workers_.RunAll(std::move(job));  // each completion fails its own operation instead of raising
  };
  switch (latency.kind) {
    case Latency::Kind::Now: return;
    // The frame count travels as a double, which holds an int exactly, so the cast back loses
    // nothing.
    case Latency::Kind::Frames: world_.PostAfterFrames(static_cast<int>(latency.amount), std::move(onWorker)); return;
    case Latency::Kind::Seconds: world_.PostAfterSeconds(latency.amount, std::move(onWorker)); return;
    // Kept rather than dropped: the promise inside the task stays alive with the service, and the
    // operation remains pending.
    case Latency::Kind::Never: held_.push_back(std::move(onWorker)); return;
  }
}

// In Absent mode the recorded results run "none" until a check answers Available, then "created"
// for one request, then "present". In OnFirstRequest mode they start at "created".
bool SimAnalyticsService::DefaultInstance() {
  const char* result = "present";
  if (!instance_) {
    bool create = mode_ == InstanceMode::OnFirstRequest || (mode_ == InstanceMode::Absent && checkPassed_);
    instance_ = create;
    result = create ? "created" : "none";
  }
  world_.RecordCall(SERVICE, "DefaultInstance", {{"result", result}});
  return instance_;
}

engine::Future<DependencyStatus> SimAnalyticsService::CheckAndFixDependencies() {
  world_.RecordCall(SERVICE, "CheckAndFixDependencies");
  Outcome o = Next(Operation::Check);
  // A refusal leaves the call itself with no future and no recorded callback, though its queued
  // outcome is used up. Fetch and Activate do the same.
  if (o.refusal) throw std::runtime_error(*o.refusal);
  engine::Promise<DependencyStatus> promise;
  Schedule(o.latency.value_or(latency_), Completing(promise, [this, o](auto& promise) {
    // A failed check has no answer, so its status is recorded as empty rather than as the
    // outcome's default, Available.
    world_.RecordCallback(SERVICE, "CheckAndFixDependencies",
                          {{"status", o.failure ? engine::CallArg(std::nullopt) : engine::CallArg(DependencyStatusName(o.status))},
                           {"failure", Failure(o.failure)}});
    if (o.failure) {
      promise.SetException(std::make_exception_ptr(std::runtime_error(*o.failure)));
      return;
    }
    // Set before the promise settles, so code resumed by it can ask for the default instance
    // straight away. A later check with another answer does not clear it.
    if (o.status == DependencyStatus::Available) checkPassed_ = true;
    promise.SetValue(o.status);
  }));
  return promise.GetFuture();
}

// With `times` 2, the first call counts down to 1 and throws, the second reaches 0, removes the
// script and throws, and the third logs normally. A count of -1 is not decremented and stands
// until scripted anew.
void SimAnalyticsService::RaiseIfLogEventFails() {
  if (!logEventError_) return;
  // Copied first, because the reset below destroys the stored message.
  std::string message = logEventError_->message;
  if (logEventError_->times > 0 && --logEventError_->times == 0) logEventError_.reset();
  throw std::runtime_error(message);
}

void SimAnalyticsService::LogEvent(const std::string& name) {
  world_.RecordCall(SERVICE, "LogEvent", {{"name", name}});
  // Comes after the call is recorded and before the event is stored: a failing log shows among the
  // calls but not in Events().
  RaiseIfLogEventFails();
  if (world_.CapturesRecords()) events_.push_back({name, false, {}});
}

void SimAnalyticsService::LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
  world_.RecordCall(SERVICE, "LogEvent", {{"name", name}, {"parameters", ParametersArg(parameters)}});
  RaiseIfLogEventFails();
  // Marked as having parameters even when the list is empty, which tells the two overloads apart
  // in Events().
  if (world_.CapturesRecords()) events_.push_back({name, true, parameters});
}

engine::Future<void> SimAnalyticsService::Fetch(engine::TimeSpan cacheExpiration) {
  // If the last successful fetch was ten minutes ago, an expiration of one hour answers from the
  // cache and one of five minutes goes remote. Before the first success `lastFetch_` is empty, so
  // the fetch is remote.
  engine::DateTime now = engine::DateTime::UtcNow();
  // Within the expiration of the last successful fetch the fetched values stand: no remote trip.
  bool cached = lastFetch_ && (now - *lastFetch_) < cacheExpiration;
  world_.RecordCall(SERVICE, "Fetch", {{"cacheExpiration", cacheExpiration.ToString()}, {"from", cached ? "cache" : "remote"}});
  // A cached answer is ready at once and uses up no scripted outcome. It does not set
  // `fetchedPending_` either, so it gives Activate nothing new.
  if (cached) {
    world_.RecordCallback(SERVICE, "Fetch", {{"failure", std::nullopt}});
    return engine::Future<void>::Ready();
  }
  Outcome o = Next(Operation::Fetch);
  if (o.refusal) throw std::runtime_error(*o.refusal);
  engine::Promise<void> promise;
  Schedule(o.latency.value_or(latency_), Completing(promise, [this, o](auto& promise) {
    world_.RecordCallback(SERVICE, "Fetch", {{"failure", Failure(o.failure)}});
    // Failing leaves `lastFetch_` and the fetched values alone, so a failed fetch does not start
    // or extend the cache period.
    if (o.failure) {
      promise.SetException(std::make_exception_ptr(std::runtime_error(*o.failure)));
      return;
    }
    // Copied at completion, so values scripted while the fetch was under way are included.
    fetched_ = remote_;
    fetchedPending_ = true;
    lastFetch_ = engine::DateTime::UtcNow();
    ++remoteFetches_;
    promise.SetValue();
  }));
  return promise.GetFuture();
}

// Answers true when a remote fetch has succeeded since the last successful activation, even if the
// values are equal: fetch, activate, activate gives true, then false.
engine::Future<bool> SimAnalyticsService::Activate() {
  world_.RecordCall(SERVICE, "Activate");
  Outcome o = Next(Operation::Activate);
  if (o.refusal) throw std::runtime_error(*o.refusal);
  engine::Promise<bool> promise;
  Schedule(o.latency.value_or(latency_), Completing(promise, [this, o](auto& promise) {
    // The pending flag survives a failure, so a later activation can still apply the fetched
    // values.
    if (o.failure) {
      world_.RecordCallback(SERVICE, "Activate", {{"activated", std::nullopt}, {"failure", *o.failure}});
      promise.SetException(std::make_exception_ptr(std::runtime_error(*o.failure)));
      return;
    }
    // The flag is read here rather than at the call, so a fetch that completes in between counts.
    world_.RecordCallback(SERVICE, "Activate", {{"activated", fetchedPending_}, {"failure", std::nullopt}});
    bool activated = fetchedPending_;
    if (activated) active_ = fetched_;
    fetchedPending_ = false;
    promise.SetValue(activated);
  }));
  return promise.GetFuture();
}

// A key that is not active is still recorded, with an empty value, and is handed to RemoteValue as
// having none.
RemoteValue SimAnalyticsService::GetValue(const std::string& key) {
  auto it = active_.find(key);
  std::optional<std::string> value;
  if (it != active_.end()) value = it->second;
  world_.RecordCall(SERVICE, "GetValue", {{"key", key}, {"value", value}});
  return RemoteValue(key, value);
}

// ---------------------------------------------------------------- scene data

namespace {

using nlohmann::json;

Latency ReadLatency(const json& j, const std::string& where) {
  if (j == "now") return Latency::Now();
  if (j == "never") return Latency::Never();
  // The size test turns away an object giving both frames and seconds. The range is checked on 64
  // bits before narrowing to int; 1.5 frames is refused because it is not an integer.
  if (j.is_object() && j.size() == 1 && j.contains("frames") && j["frames"].is_number_integer() &&
      j["frames"].get<int64_t>() >= 0 && j["frames"].get<int64_t>() <= 1'000'000)
    return Latency::Frames(j["frames"].get<int>());
  if (j.is_object() && j.size() == 1 && j.contains("seconds") && j["seconds"].is_number() && j["seconds"].get<double>() >= 0)
    return Latency::Seconds(j["seconds"].get<double>());
  throw engine::SettingError(where, "expected \"now\", \"never\", {\"frames\": n} or {\"seconds\": s}");
}

DependencyStatus ReadStatus(const json& j, const std::string& where) {
  if (j.is_string())
    if (auto s = DependencyStatusFromName(j.get<std::string>())) return *s;
  // A number need not match a named status. The range test keeps the cast to 32 bits from changing
  // the value.
  if (std::optional<int64_t> n = engine::WholeNumber(j); n && *n >= INT32_MIN && *n <= INT32_MAX)
    return static_cast<DependencyStatus>(static_cast<int32_t>(*n));
  throw engine::SettingError(where, "expected a dependency status (Available, Disabled, Invalid, Missing, Permission, "
                                   "UpdateRequired, Updating, Other, or a number)");
}

Outcome ReadOutcome(const json& j, const std::string& where, bool withStatus) {
  if (withStatus)
    engine::SettingError::CheckKeys(j, {"after", "fail", "refuse", "status"}, where);
  else
    engine::SettingError::CheckKeys(j, {"after", "fail", "refuse"}, where);
  // Starts from defaults, not from the outcome being replaced: {} means success with the service's
  // standing latency. If both "fail" and "refuse" are given, the refusal wins, as the operations
  // test it first.
  Outcome o;
  if (j.contains("after")) o.latency = ReadLatency(j["after"], where + ".after");
  if (j.contains("fail")) {
    if (!j["fail"].is_string()) throw engine::SettingError(where + ".fail", "expected the error's message");
    o.failure = j["fail"].get<std::string>();
  }
  if (j.contains("refuse")) {
    if (!j["refuse"].is_string()) throw engine::SettingError(where + ".refuse", "expected the error's message");
    o.refusal = j["refuse"].get<std::string>();
  }
  if (j.contains("status")) o.status = ReadStatus(j["status"], where + ".status");
  return o;
}

// Remote values are stored as text: true becomes "true" and 3 becomes "3". Null is dealt with by
// the caller, where it means removal.
std::string RemoteText(const json& j, const std::string& where) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_boolean()) return j.get<bool>() ? "true" : "false";
  if (j.is_number()) return j.dump();
  throw engine::SettingError(where, "expected a text, true/false or a number");
}

}  // namespace

// Sections are applied as they are read, so a bad setting throws after those handled before it
// have taken effect.
void SimAnalyticsService::Configure(const json& s) {
  engine::SettingError::CheckKeys(
      s, {"defaultInstance", "remoteValues", "latency", "check", "fetch", "activate", "logEventError"}, "");
  if (s.contains("logEventError")) {
    const json& e = s["logEventError"];
    if (e.is_null()) {
      FailLogEvent(std::nullopt);
    } else if (e.is_string()) {
      FailLogEvent(e.get<std::string>());
    } else {
      engine::SettingError::CheckKeys(e, {"message", "times"}, "logEventError");
      if (!e.contains("message") || !e["message"].is_string())
        throw engine::SettingError("logEventError", "expected a message, {\"message\", \"times\"} or null");
      // Without "times" the error repeats until changed.
      int times = -1;
      if (e.contains("times")) {
        if (!e["times"].is_number_integer() || e["times"].get<int64_t>() < 1 || e["times"].get<int64_t>() > 1'000'000)
          throw engine::SettingError("logEventError.times", "expected a whole number of calls above 0");
        times = e["times"].get<int>();
      }
      FailLogEvent(e["message"].get<std::string>(), times);
    }
  }
  if (s.contains("defaultInstance")) {
    const json& m = s["defaultInstance"];
    if (m == "present")
      SetInstanceMode(InstanceMode::Present);
    else if (m == "onFirstRequest")
      SetInstanceMode(InstanceMode::OnFirstRequest);
    else if (m == "absent")
      SetInstanceMode(InstanceMode::Absent);
    else
      throw engine::SettingError("defaultInstance", "expected \"present\", \"onFirstRequest\" or \"absent\"");
  }
  if (s.contains("remoteValues")) {
    const json& values = s["remoteValues"];
    if (!values.is_object()) throw engine::SettingError("remoteValues", "expected an object of key: value");
    // Merges into `remote_`; keys not named stay, and values already fetched or active do not
    // change here.
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it.value().is_null())
        RemoveRemoteValue(it.key());
      else
        SetRemoteValue(it.key(), RemoteText(it.value(), "remoteValues." + it.key()));
    }
  }
  if (s.contains("latency")) SetLatency(ReadLatency(s["latency"], "latency"));
  const std::pair<const char*, Operation> ops[] = {
      {"check", Operation::Check}, {"fetch", Operation::Fetch}, {"activate", Operation::Activate}};
  for (const auto& [key, op] : ops) {
    if (!s.contains(key)) continue;
    const json& j = s[key];
    bool withStatus = op == Operation::Check;
    // Given again (a change mid-run), the operation's one-off outcomes still queued are dropped.
    Script(op).queued.clear();
    // A list fills the queue and leaves the standing outcome alone, so once it is used up the
    // earlier standing one applies again. An empty list just clears the queue.
    if (j.is_array()) {
      for (size_t i = 0; i < j.size(); ++i)
        QueueOutcome(op, ReadOutcome(j[i], std::string(key) + "[" + std::to_string(i) + "]", withStatus));
    } else {
      SetOutcome(op, ReadOutcome(j, key, withStatus));
    }
  }
}

engine::ServiceEntry AnalyticsServiceEntry() {
  engine::ServiceEntry e;
  e.key = "analytics";
  e.install = [](engine::World& world) {
    world.Install<IAnalyticsService>(std::make_shared<SimAnalyticsService>(world));
  };
  e.configure = [](engine::World& world, const json& s) {
    // The service is looked up by its interface, so another implementation may be installed there;
    // the cast detects that.
    auto* sim = dynamic_cast<SimAnalyticsService*>(&world.Get<IAnalyticsService>());
    if (!sim) throw engine::FieldError("the installed analytics service is not the simulated one");
    sim->Configure(s);
  };
  e.change = [](engine::World& world, const json& s) -> std::function<void(engine::World&)> {
    // Bad settings throw here, before the change is due and without touching the installed
    // service. Configure alters its own object's members alone, so the scratch service leaves no
    // trace in the world.
    SimAnalyticsService(world).Configure(s);  // checked on a scratch copy
    // The settings are captured by value because the change is applied later.
    return [s](engine::World& w) {
      auto* sim = dynamic_cast<SimAnalyticsService*>(&w.Get<IAnalyticsService>());
      if (!sim) throw engine::FieldError("the installed analytics service is not the simulated one");
      sim->Configure(s);
    };
  };
  return e;
}

}  // namespace services
