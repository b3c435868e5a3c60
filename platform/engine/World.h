// The world: one scene's objects and components, the frame loop, time, input, screen,
// scheduling, the log and the platform services.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "CallArg.h"
#include "Camera.h"
#include "Component.h"
#include "GameObject.h"
#include "Input.h"
#include "Log.h"
#include "NameIndex.h"
#include "Registry.h"
#include "Routine.h"
#include "Screen.h"
#include "Time.h"

namespace engine {

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world the game's static code talks to; a world installs itself when created.
  static World* Current();
  static void SetCurrent(World* world);

  // --- registry ---
  void SetRegistry(const Registry* registry) { registry_ = registry; }
  const Registry* GetRegistry() const { return registry_; }

  // --- objects ---
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  template <class T, class... Args>
  T& AddComponent(GameObject& object, Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    AttachComponent(object, std::move(c), DefinedSteps<T>());
    return ref;
  }
  // `steps`: the engine steps the component's class defines (STEP_ flags); by default those
  // its registered type has, or all when its type is not registered.
  Component& AttachComponent(GameObject& object, std::unique_ptr<Component> component, int steps = -1);
  // An engine object that is not in the scene hierarchy (material, mesh, image).
  template <class T, class... Args>
  T& CreateAsset(std::string name, Args&&... args) {
    auto a = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *a;
    ref.SetName(std::move(name));
    IndexAsset(std::move(a));
    return ref;
  }
  Object& AdoptAsset(std::unique_ptr<Object> asset) { return IndexAsset(std::move(asset)); }
  // The first live asset of that name and type, in the order they were added.
  template <class T>
  T* FindAsset(std::string_view name) const {
    for (const NameIndex::Entry& e : assetIndex_.Named(name))
      if (!e.object->IsDestroyed())
        if (auto* t = dynamic_cast<T*>(e.object)) return t;
    return nullptr;
  }
  void Destroy(Object& object);
  // By name, or by a path of names from a root ("Rig/Pivot/Camera"); the first match in scene order
  // (a name: in creation order; a path: among the siblings at each level, in their order).
  GameObject* FindObject(std::string_view nameOrPath) const;
  const std::vector<GameObject*>& Roots() const { return roots_; }
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }
  template <class T>
  void FindComponents(std::vector<T*>& out) const {
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) out.push_back(t);
  }

  // --- host settings (paths the runner chooses, such as "store" and "outputDir") ---
  void SetSetting(std::string key, std::string value) { settings_[std::move(key)] = std::move(value); }
  std::string Setting(std::string_view key, std::string fallback = {}) const {
    auto it = settings_.find(key);
    return it == settings_.end() ? fallback : it->second;
  }

  // --- frame loop ---
  // All creation steps, then all start steps, before the first frame.
  void StartUp();
  // Plays one frame.
  void Step();
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }
  // Called at the start of every frame, before its per-frame steps (scripted input, timeline).
  void SetFrameScript(std::function<void(World&)> script) { frameScript_ = std::move(script); }
  // Per-frame hooks of platform pieces: polled at the start of the frame, and the draw step.
  // `first`: before the hooks added so far (a piece that prepares what the others poll).
  void AddPollHook(std::function<void()> hook, bool first = false) {
    pollHooks_.insert(first ? pollHooks_.begin() : pollHooks_.end(), std::move(hook));
  }
  void AddRenderHook(std::function<void()> hook) { renderHooks_.push_back(std::move(hook)); }

  // Takes a finite time scale of 0 or more; logs an error naming any other and keeps the old one.
  void SetTimeScale(float scale);
  // Nesting of event deliveries across every state machine of the world.
  int& EventNesting() { return eventNesting_; }
  Time& GetTime() { return time_; }
  const Time& GetTime() const { return time_; }
  Input& GetInput() { return input_; }
  Screen& GetScreen() { return screen_; }
  int Frame() const { return time_.frameCount; }
  double GameTime() const { return time_.time; }

  // --- scheduling ---
  void Invoke(Component& target, std::string_view op, float delaySeconds);
  void CancelInvoke(Component& target, std::string_view op);
  void StartRoutine(Component& owner, Routine routine);
  // Any thread: run `work` on the main thread at the frame's continuation phase.
  void Post(std::function<void()> work);
  // Main thread: run `work` at the continuation phase after `frames` frames (0: this frame).
  void PostAfterFrames(int frames, std::function<void()> work);
  // Main thread: run `work` at the continuation phase once `seconds` of game time have passed.
  void PostAfterSeconds(double seconds, std::function<void()> work);
  // Named calls waiting, cancelled ones not yet purged included.
  size_t PendingTimerCount() const { return timers_.size(); }

  // --- log and records ---
  // Every record goes to the sink as it is made; the world keeps none unless asked to, so a run's
  // memory does not grow with its length. Tests that read records back turn capture on first.
  void Log(LogLevel level, std::string text);
  void RecordEvent(std::string_view object, std::string_view machine, std::string_view event);
  void RecordState(std::string_view object, std::string_view machine, std::string_view state);
  void RecordCall(std::string service, std::string call, CallArgs args = {});
  // What a simulated service delivers back to the layer (a completion, a notification), with its fields.
  void RecordCallback(std::string service, std::string callback, CallArgs fields = {});
  // `component`: the inspected component's type; `action`: the inspected action, "State[index]".
  void RecordInspect(std::string object, std::vector<std::pair<std::string, std::string>> values,
                     std::string component = {}, std::string action = {});
  void SetRecordSink(std::function<void(const Record&)> sink);
  // Keeps every record from now on, for Records() and LogLines(); the simulated services keep
  // their own histories (events logged, patterns played, shares) only then too.
  void CaptureRecords();
  bool CapturesRecords() const {
    std::lock_guard lock(recordMutex_);
    return capture_;
  }
  // The records kept since capture was turned on; without capture a logic_error says so.
  std::vector<Record> Records() const;
  std::vector<std::string> LogLines() const;  // the text of every log line kept
  void ClearRecords();

  // --- platform services and other per-world pieces, by their interface type ---
  template <class T>
  T* Find() const {
    auto it = facilities_.find(std::type_index(typeid(T)));
    return it == facilities_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  T& Get() const {
    T* t = Find<T>();
    if (!t) throw std::logic_error(std::string("platform piece not installed: ") + typeid(T).name());
    return *t;
  }
  template <class T>
  T& Install(std::shared_ptr<T> piece) {
    T& ref = *piece;
    facilities_[std::type_index(typeid(T))] = std::move(piece);
    facilityOrder_.push_back(std::type_index(typeid(T)));
    return ref;
  }

  // Coroutine frames of asynchronous bodies still alive; destroyed at teardown.
  void TrackFrame(void* frame) { frames_.push_back(frame); }
  void UntrackFrame(void* frame) { std::erase(frames_, frame); }
  size_t LiveBodies() const { return frames_.size(); }

  // Logs an exception that escaped a step, a routine, a timer target or an operation.
  void LogException(std::exception_ptr e);

 private:
  friend class Routine;
  friend class GameObject;
  friend class Object;
  Object& IndexAsset(std::unique_ptr<Object> asset);
  void Rename(Object& object, std::string name);
  GameObject* FindChild(const GameObject* parent, std::string_view name) const;
  void AddRecord(engine::Record r);
  // Events and states are recorded often: their record is built in place.
  void AddNamedRecord(RecordKind kind, std::string_view object, std::string_view machine, std::string_view name);
  // Runs an engine step of a component; a fault that escapes it is logged.
  void CallStep(Component& c, void (Component::*step)());
  void RunComponentStep(Component& c, void (Component::*step)());
  // The step of the first `count` components of `list` (which may grow meanwhile).
  void RunSteps(const std::vector<Component*>& list, size_t count, void (Component::*step)());
  void EnsureStarted(Component& c);
  void StartPending();
  void ResumeRoutine(Routine::Handle h);
  void FireDueTimers();
  void RunContinuations();
  void DestroyRecursive(GameObject& o);
  void NotifyActiveChange(GameObject& o);

  const Registry* registry_ = nullptr;
  StringMap<std::string> settings_;
  Time time_;
  Input input_;
  Screen screen_;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
  std::vector<std::unique_ptr<Component>> ownedComponents_;
  std::vector<Component*> components_;  // creation order
  std::vector<Component*> updaters_;      // the same, those whose class has a per-frame step
  std::vector<Component*> lateUpdaters_;  // and those with a late per-frame step
  std::vector<Component*> unstarted_;   // start step still to run
  std::vector<std::unique_ptr<Object>> assets_;
  NameIndex objectIndex_;  // live scene objects
  NameIndex assetIndex_;
  bool startedUp_ = false;
  int eventNesting_ = 0;

  std::function<void(World&)> frameScript_;
  std::vector<std::function<void()>> pollHooks_, renderHooks_;

  struct TimerName;
  struct TimerEntry {
    double due;
    uint64_t seq;
    Component* target;
    const OpInfo* op;
    TimerName* name;  // node of timerNames_: stable, never erased
    uint64_t generation;
  };
  struct TimerKey {
    Component* target;
    const OpInfo* op;
    bool operator==(const TimerKey&) const = default;
  };
  struct TimerKeyHash {
    size_t operator()(const TimerKey& k) const {
      return std::hash<const void*>{}(k.target) * 31u ^ std::hash<const void*>{}(k.op);
    }
  };
  // Cancelling a name bumps its generation; entries of an older generation are stale and
  // skipped when they come due, or purged once they outnumber the live ones.
  struct TimerName {
    uint64_t generation = 0;
    size_t pending = 0;  // live entries of this generation
  };
  void PurgeStaleTimers();
  std::vector<TimerEntry> timers_;  // min-heap on (due, seq)
  std::unordered_map<TimerKey, TimerName, TimerKeyHash> timerNames_;
  size_t staleTimers_ = 0;
  uint64_t timerSeq_ = 0;

  std::vector<Routine::Handle> liveRoutines_;
  std::vector<void*> frames_;
  std::vector<Routine::Handle> nextFrame_, nextFrameNow_, endOfFrame_, endOfFrameNow_;

  mutable std::mutex queueMutex_;
  std::vector<std::function<void()>> queue_, queueNow_;
  struct Delayed {
    int frame;
    double time;
    std::function<void()> work;
  };
  std::vector<Delayed> delayed_;

  mutable std::mutex recordMutex_;
  bool capture_ = false;
  std::vector<engine::Record> records_;
  engine::Record scratch_;  // built in place and handed to the sink when records are not kept
  std::function<void(const engine::Record&)> sink_;
  std::atomic<int> stampFrame_{0};
  std::atomic<double> stampTime_{0.0};

  std::unordered_map<std::type_index, std::shared_ptr<void>> facilities_;
  std::vector<std::type_index> facilityOrder_;
};

}  // namespace engine
