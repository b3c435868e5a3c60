/*
 * Runs one scene frame by frame: creates, names and destroys objects, calls component steps, and
 * drives timers, routines and posted work. Step() is the spine: it advances the clock, runs hooks
 * and the frame script, then component steps, waiting routines, drawing, timers and continuations,
 * in that order. Destroying marks an object but keeps its memory until the world goes, so raw
 * pointers in the step lists stay valid. Faults from component steps, timer targets, routines and
 * posted work are logged, and the frame goes on. Post() and the record functions take a mutex;
 * objects and the other scheduling lists have none.
 */
#include "World.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

namespace engine {

namespace {
std::atomic<World*> g_current{nullptr};
}  // namespace

World* World::Current() { return g_current.load(std::memory_order_acquire); }
// Release here pairs with acquire in Current(): a thread that reads the pointer also sees what was
// written to the world before it was installed.
void World::SetCurrent(World* world) { g_current.store(world, std::memory_order_release); }

World::World() { SetCurrent(this); }

World::~World() {
  // Routines and bodies first (their locals may release engine objects), then services, objects.
  while (!frames_.empty()) {
    // The frame leaves the list before it is destroyed and the list is read afresh each round, so
    // a destruction that untracks frames does not upset the loop.
    void* frame = frames_.back();
    frames_.pop_back();
    std::coroutine_handle<>::from_address(frame).destroy();
  }
  for (Routine::Handle h : liveRoutines_) h.destroy();
  liveRoutines_.clear();
  {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
  }
  delayed_.clear();
  // Services go in reverse order of installation, so a later one can still use an earlier one
  // while it shuts down. A type installed twice is listed twice; its second erase finds nothing.
  for (auto it = facilityOrder_.rbegin(); it != facilityOrder_.rend(); ++it) facilities_.erase(*it);
  ownedComponents_.clear();
  objects_.clear();
  assets_.clear();
  if (Current() == this) SetCurrent(nullptr);
}

// ---------------------------------------------------------------- objects

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  auto obj = std::make_unique<GameObject>();
  GameObject& o = *obj;
  // The name is set while world_ is still null, so SetName() just stores it. With a world it would
  // go through Rename() and touch an index entry that does not exist yet.
  o.SetName(std::move(name));
  o.world_ = this;
  // The position in objects_ doubles as the object's creation number in the name index. Destroyed
  // objects keep their slot, so the numbers do not shift.
  o.order_ = objects_.size();
  objects_.push_back(std::move(obj));
  objectIndex_.Add(o, o.order_);
  auto t = std::make_unique<Transform>();
  o.transform_ = t.get();
  AttachComponent(o, std::move(t), DefinedSteps<Transform>());
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.RefreshActive();
  } else {
    roots_.push_back(&o);
  }
  return o;
}

Component& World::AttachComponent(GameObject& object, std::unique_ptr<Component> component, int steps) {
  Component& c = *component;
  c.object_ = &object;
  if (!c.Type() && registry_) c.SetType(registry_->FindType(typeid(c)));
  // The registered steps count only when the registered C++ type is exactly this component's
  // class. A class derived from it may define further steps, so it gets all of them.
  if (steps < 0) steps = c.Type() && c.Type()->cppType && *c.Type()->cppType == typeid(c) ? c.Type()->steps : STEPS_ALL;
  object.components_.push_back(&c);
  components_.push_back(&c);
  unstarted_.push_back(&c);
  if (steps & STEP_UPDATE) updaters_.push_back(&c);
  if (steps & STEP_LATE_UPDATE) lateUpdaters_.push_back(&c);
  ownedComponents_.push_back(std::move(component));
  // In a running world Awake and OnEnable happen inside this call, while Start waits for the next
  // StartPending(). On an inactive object they wait for NotifyActiveChange(), and before start-up
  // for StartUp().
  if (startedUp_ && object.ActiveInHierarchy()) {
    c.awoken_ = true;
    CallStep(c, &Component::Awake);
    c.wasActive_ = c.IsActiveAndEnabled();
    if (c.wasActive_) CallStep(c, &Component::OnEnable);
  }
  return c;
}

// Marks the object destroyed without freeing it; a second call does nothing. For a game object
// only the top one is unlinked from its siblings: its descendants stay listed under their
// destroyed parents.
void World::Destroy(Object& object) {
  if (object.destroyed_) return;
  if (auto* go = dynamic_cast<GameObject*>(&object)) {
    DestroyRecursive(*go);
    auto& siblings = go->parent_ ? go->parent_->children_ : roots_;
    std::erase(siblings, go);
    return;
  }
  if (auto* c = dynamic_cast<Component*>(&object)) {
    if (c->wasActive_) {
      // Cleared first because RunComponentStep() tests this flag and not destroyed_: it is what
      // ends the per-frame steps. OnDisable then runs while the component does not yet count as
      // destroyed.
      c->wasActive_ = false;
      CallStep(*c, &Component::OnDisable);
    }
  }
  object.destroyed_ = true;
  object.OnDestroyed();
}

void World::DestroyRecursive(GameObject& root) {
  // Children before their parent, each after its own children, without recursion: hierarchies
  // may be deeper than the call stack allows.
  struct Level {
    GameObject* object;
    size_t next;  // the next child to destroy
  };
  // Each level remembers which child comes next. For a root R with children A and B, where A has a
  // child C, the order is C, A, B, R.
  std::vector<Level> stack{{&root, 0}};
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next < top.object->children_.size()) {
      // The index moves on before the push, because push_back may reallocate the stack and leave
      // `top` dangling. After it the loop starts over and takes the new top.
      GameObject* child = top.object->children_[top.next++];
      if (!child->destroyed_) stack.push_back({child, 0});
      continue;
    }
    GameObject& o = *top.object;
    stack.pop_back();
    // Components go while their object is still in the name index, so an OnDisable step can still
    // find it by name.
    for (Component* c : o.components_) Destroy(*c);
    objectIndex_.Remove(o, o.order_);
    o.destroyed_ = true;
    o.OnDestroyed();
  }
}

Object& World::IndexAsset(std::unique_ptr<Object> asset) {
  Object& ref = *asset;
  ref.world_ = this;
  // As with scene objects, the position in assets_ is the order number, which lets FindAsset()
  // return the first one added.
  assetIndex_.Add(ref, assets_.size());
  assets_.push_back(std::move(asset));
  return ref;
}

void World::Rename(Object& object, std::string name) {
  size_t order = 0;
  NameIndex* index = &assetIndex_;
  if (auto* go = dynamic_cast<GameObject*>(&object)) {
    order = go->order_;
    index = &objectIndex_;
  } else {
    // Assets are few and seldom renamed.
    while (order < assets_.size() && assets_[order].get() != &object) ++order;
  }
  // The entry must come out under the old name and go back under the new one, so the name changes
  // between the two calls. The order number is kept: a renamed object holds its place among others
  // of that name.
  index->Remove(object, order);
  object.name_ = std::move(name);
  index->Add(object, order);
}

void Object::SetName(std::string name) {
  // A destroyed scene object has left the index, and Rename() would add it again, so then only the
  // stored name changes. The same holds for an object that has no world yet.
  if (world_ && !destroyed_)
    world_->Rename(*this, std::move(name));
  else
    name_ = std::move(name);
}

void World::NotifyActiveChange(GameObject& o) {
  // Awake, enable and disable steps of the components whose activity changed.
  std::vector<Transform*> all;
  o.GetTransformsInChildren(all);
  for (Transform* t : all) {
    for (Component* c : t->gameObject().components_) {
      bool active = c->IsActiveAndEnabled();
      if (startedUp_ && active && !c->awoken_) {
        c->awoken_ = true;
        CallStep(*c, &Component::Awake);
      }
      // Comparing with the last reported state gives one call per real change. When a parent is
      // switched on, a child that is itself switched off is still inactive and gets no step.
      if (active == c->wasActive_) continue;
      c->wasActive_ = active;
      CallStep(*c, active ? &Component::OnEnable : &Component::OnDisable);
    }
  }
}

GameObject* World::FindObject(std::string_view path) const {
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) {
    // A plain name matches at any depth of the hierarchy, while a path must begin at a root.
    auto named = objectIndex_.Named(path);
    return named.empty() ? nullptr : static_cast<GameObject*>(named.front().object);
  }
  // Level by level from the roots, the first match among siblings at each level.
  GameObject* found = nullptr;
  size_t start = 0;
  // For "Rig/Pivot/Camera" the parts start at 0, 4 and 10, and the last finds no further slash. An
  // empty part, as from a leading slash, matches only an object with an empty name.
  for (;;) {
    size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    found = FindChild(found, part);
    if (!found || end == std::string_view::npos) return found;
    start = end + 1;
  }
}

GameObject* World::FindChild(const GameObject* parent, std::string_view name) const {
  // A null parent means the roots. Roots have a null parent_ as well, so the comparison below
  // serves both cases.
  const std::vector<GameObject*>& siblings = parent ? parent->children_ : roots_;
  auto named = objectIndex_.Named(name);
  // Whichever list is shorter: the siblings, or the objects of that name anywhere.
  if (named.size() < siblings.size()) {
    GameObject* only = nullptr;
    int count = 0;
    for (const NameIndex::Entry& e : named) {
      auto* o = static_cast<GameObject*>(e.object);
      if (o->parent_ == parent && ++count == 1) only = o;
    }
    if (count < 2) return only;  // with several, their order among the siblings decides
  }
  // Destroyed children can still be in this list, so they are skipped here; the name index above
  // has already dropped them.
  for (GameObject* o : siblings)
    if (!o->IsDestroyed() && o->Name() == name) return o;
  return nullptr;
}

// ---------------------------------------------------------------- frame loop

void World::LogException(std::exception_ptr e) {
  // An exception_ptr does not give access to its message, so it is thrown again to be caught by
  // type.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    Log(LogLevel::Error, ex.what());
  } catch (...) {
    Log(LogLevel::Error, "unknown exception");
  }
}

void World::StartUp() {
  if (startedUp_) return;
  // Set before the loops, so a component attached by an Awake step is awoken in AttachComponent()
  // and the first loop passes over it. Both loops go by index because such additions can
  // reallocate components_.
  startedUp_ = true;
  stampFrame_ = 0;
  // Components created by these steps join in the loops below.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.IsDestroyed() || !c.gameObject().ActiveInHierarchy() || c.awoken_) continue;
    c.awoken_ = true;
    CallStep(c, &Component::Awake);
  }
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    c.wasActive_ = c.IsActiveAndEnabled();
    if (c.wasActive_) CallStep(c, &Component::OnEnable);
  }
  StartPending();
}

void World::StartPending() {
  if (unstarted_.empty()) return;
  // Components added by these start steps join this pass; inactive ones stay pending.
  for (size_t i = 0; i < unstarted_.size(); ++i) EnsureStarted(*unstarted_[i]);
  // Removal waits until the pass is over, so the indexes do not shift under the loop.
  std::erase_if(unstarted_, [](const Component* c) { return c->started_ || c->IsDestroyed(); });
}

void World::EnsureStarted(Component& c) {
  if (c.started_ || !c.IsActiveAndEnabled()) return;
  // Set before the call, so Start runs once even if it throws or leads back here.
  c.started_ = true;
  CallStep(c, &Component::Start);
}

namespace {
constexpr size_t STEP_PREFETCH = 4;  // components ahead
}  // namespace

inline void World::CallStep(Component& c, void (Component::*step)()) {
  // One component's fault stops here, so the other components still get their steps in this frame.
  try {
    (c.*step)();
  } catch (...) {
    LogException(std::current_exception());
  }
}

inline void World::RunComponentStep(Component& c, void (Component::*step)()) {
  // wasActive_ follows every change of enabled, active and destroyed (and saves a visit to the object).
  if (!c.wasActive_ || !c.started_) return;
  CallStep(c, step);
}

inline void World::RunSteps(const std::vector<Component*>& list, size_t count, void (Component::*step)()) {
  for (size_t i = 0; i < count; ++i) {
    // Components lie apart in memory and each step waits on its own reads: ask a few ahead for
    // what the step reads first (the table of virtual calls and the flags).
    if (i + STEP_PREFETCH < count) {
      // With 10 components, round 0 asks for number 4 and round 5 for number 9; the last four
      // rounds have nothing that far ahead. The flag is fetched separately since it may lie on
      // another cache line.
      const Component* ahead = list[i + STEP_PREFETCH];
      __builtin_prefetch(ahead);
      __builtin_prefetch(&ahead->wasActive_);
    }
    RunComponentStep(*list[i], step);
  }
}

void World::Step() {
  if (!startedUp_) StartUp();
  auto frameStart = std::chrono::steady_clock::now();

  // Counted up before anything else, so the first frame is 1 and records made during start-up
  // carry frame 0.
  time_.frameCount += 1;
  // Game time advances by the configured frame time, not by a measured one; the clock read above
  // serves pacing alone. With a time scale of 0, time stands still while frames and
  // realtimeSinceStartup go on.
  time_.unscaledDeltaTime = time_.frameTime;
  time_.deltaTime = time_.frameTime * time_.timeScale;
  time_.time += static_cast<double>(time_.deltaTime);
  time_.realtimeSinceStartup += static_cast<double>(time_.frameTime);
  // Atomic copies of the clock, so that a record made on another thread can be stamped without
  // reading time_. Relaxed order is enough, as no other data depends on them.
  stampFrame_.store(time_.frameCount, std::memory_order_relaxed);
  stampTime_.store(time_.time, std::memory_order_relaxed);

  // Routines waiting now resume in this frame's routine phase; those that start waiting during
  // this frame resume in the next one.
  nextFrameNow_.swap(nextFrame_);

  input_.BeginFrame();
  for (auto& hook : pollHooks_) hook();
  if (frameScript_) frameScript_(*this);
  // The script may have changed the time scale for this frame.
  float scaled = time_.frameTime * time_.timeScale;
  if (scaled != time_.deltaTime) {
    // Replaces this frame's share of game time. With a frame time of 0.02 and the scale changed
    // from 1 to 0.5, the share drops from 0.02 to 0.01, so time goes back by 0.01.
    time_.time += static_cast<double>(scaled) - static_cast<double>(time_.deltaTime);
    time_.deltaTime = scaled;
    stampTime_.store(time_.time, std::memory_order_relaxed);
  }

  StartPending();
  // Components added by these steps take their first steps in the next frame.
  // Each component is called only for the steps its class defines.
  size_t updaters = updaters_.size(), lateUpdaters = lateUpdaters_.size();
  RunSteps(updaters_, updaters, &Component::Update);
  RunSteps(lateUpdaters_, lateUpdaters, &Component::LateUpdate);

  // A resumed routine that waits again goes into nextFrame_, not into the list being walked, so
  // the loop stays valid.
  for (Routine::Handle h : nextFrameNow_) ResumeRoutine(h);
  nextFrameNow_.clear();

  for (auto& hook : renderHooks_) hook();

  // Swapped only now, unlike the next-frame list: a routine that began to wait for the end of the
  // frame during this frame's steps resumes in this same frame.
  endOfFrameNow_.swap(endOfFrame_);
  for (Routine::Handle h : endOfFrameNow_) ResumeRoutine(h);
  endOfFrameNow_.clear();

  // Timers come before continuations, so work posted by a timer's target still runs in this frame.
  FireDueTimers();
  RunContinuations();

  if (time_.paced) {
    // The target counts from the start of the frame: at 60 frames a second, 5 ms of work leaves
    // about 11.7 ms of sleep. A frame already past its target does not sleep.
    int fps = time_.targetFrameRate > 0 ? time_.targetFrameRate : 60;
    auto target = frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(1.0 / fps));
    std::this_thread::sleep_until(target);
  }
}

// ---------------------------------------------------------------- timers

namespace {
struct TimerLater {
  template <class E>
  bool operator()(const E& a, const E& b) const {
    // The standard heap keeps its greatest element in front, so "greater" here means later and the
    // earliest timer leads. Equal due times fire in the order they were scheduled.
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};
}  // namespace

void World::Invoke(Component& target, std::string_view op, float delaySeconds) {
  const OpInfo* info = target.Type() ? target.Type()->FindOp(op) : nullptr;
  if (!info) {
    Log(LogLevel::Error, fmt::format("Trying to Invoke method: {}.{} couldn't be called.",
                                     target.Type() ? target.Type()->name : std::string("Component"), op));
    return;
  }
  // Map nodes keep their address when the map grows, so each timer entry can hold a pointer to its
  // name's record.
  TimerName& name = timerNames_[TimerKey{&target, info}];
  ++name.pending;
  timers_.push_back(
      TimerEntry{time_.time + static_cast<double>(delaySeconds), timerSeq_++, &target, info, &name, name.generation});
  std::push_heap(timers_.begin(), timers_.end(), TimerLater{});
}

void World::CancelInvoke(Component& target, std::string_view op) {
  const OpInfo* info = target.Type() ? target.Type()->FindOp(op) : nullptr;
  if (!info) return;
  auto it = timerNames_.find(TimerKey{&target, info});
  if (it == timerNames_.end() || it->second.pending == 0) return;
  // The heap is not searched. With three calls waiting in generation 0, the generation becomes 1
  // and three entries count as stale; a later Invoke() is stamped 1 and is live.
  ++it->second.generation;
  staleTimers_ += std::exchange(it->second.pending, 0);
  // Purging in place keeps the heap's storage, so scheduling stays free of allocation.
  if (staleTimers_ > 64 && staleTimers_ > timers_.size() / 2) PurgeStaleTimers();
}

// Runs when more than 64 entries and more than half of the heap are stale: of 100 entries, 65
// stale ones are enough. Erasing breaks the heap order, so the heap is rebuilt.
void World::PurgeStaleTimers() {
  std::erase_if(timers_, [](const TimerEntry& e) { return e.name->generation != e.generation; });
  std::make_heap(timers_.begin(), timers_.end(), TimerLater{});
  staleTimers_ = 0;
}

void World::FireDueTimers() {
  while (!timers_.empty() && timers_.front().due <= time_.time + TIME_TOLERANCE) {
    std::pop_heap(timers_.begin(), timers_.end(), TimerLater{});
    // A copy, because the target may schedule another timer and reallocate the heap. One scheduled
    // with a delay of 0 fires in this same loop.
    TimerEntry e = timers_.back();
    timers_.pop_back();
    if (e.name->generation != e.generation) {
      --staleTimers_;
      continue;
    }
    // Lowered before the call, so a target that cancels its own name counts as stale only the
    // entries still in the heap.
    --e.name->pending;
    // The call is dropped, not postponed, when the object is inactive. Whether the component
    // itself is enabled is not asked.
    if (e.target->IsDestroyed() || !e.target->gameObject().ActiveInHierarchy()) continue;
    try {
      FieldContext ctx{this, &e.target->gameObject(), nullptr};
      e.op->invoke(*e.target, nullptr, ctx);
    } catch (...) {
      LogException(std::current_exception());
    }
  }
}

// ---------------------------------------------------------------- routines

void World::StartRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return;
  h.promise().world = this;
  h.promise().owner = &owner;
  // These point at the list members themselves. The swaps in Step() exchange contents and not
  // addresses, so the pointers stay right.
  h.promise().nextFrame = &nextFrame_;
  h.promise().endOfFrame = &endOfFrame_;
  // Listed before the first resume, because a routine that finishes at once is erased and
  // destroyed within ResumeRoutine().
  liveRoutines_.push_back(h);
  ResumeRoutine(h);
}

void World::ResumeRoutine(Routine::Handle h) {
  if (!h.promise().owner->IsDestroyed()) h.resume();
  // The owner is tested again because the routine may have destroyed it while running. The handle
  // leaves the lists before the frame is freed, so none of them keeps a dangling one. An inactive
  // owner does not stop its routines.
  if (h.done() || h.promise().owner->IsDestroyed()) {
    std::erase(nextFrame_, h);
    std::erase(endOfFrame_, h);
    std::erase(liveRoutines_, h);
    h.destroy();
  }
}

void Routine::promise_type::unhandled_exception() {
  // After this returns, the coroutine goes to its final suspend point instead of passing the
  // exception on to the frame loop. Without a world the exception is dropped.
  if (world) world->LogException(std::current_exception());
}


// ---------------------------------------------------------------- continuations

void World::Post(std::function<void()> work) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back(std::move(work));
}

void World::PostAfterFrames(int frames, std::function<void()> work) {
  // A frame of 0 or more marks work that waits for a frame: posted in frame 10 with 2, it is due
  // in frame 12. Work that waits for game time carries frame -1 instead.
  delayed_.push_back(Delayed{time_.frameCount + std::max(frames, 0), -1.0, std::move(work)});
}

void World::PostAfterSeconds(double seconds, std::function<void()> work) {
  delayed_.push_back(Delayed{-1, time_.time + seconds, std::move(work)});
}

void World::RunContinuations() {
  if (!delayed_.empty()) {
    // Due work moves to the queue in the order it was posted.
    for (size_t i = 0; i < delayed_.size();) {
      Delayed& d = delayed_[i];
      bool due = d.frame >= 0 ? d.frame <= time_.frameCount : d.time <= time_.time + TIME_TOLERANCE;
      if (due) {
        // The work is moved out first, since erasing shifts the next entry into the place `d`
        // refers to. For that reason `i` stays put after an erase.
        auto work = std::move(d.work);
        delayed_.erase(delayed_.begin() + static_cast<ptrdiff_t>(i));
        Post(std::move(work));
      } else {
        ++i;
      }
    }
  }
  // Repeats until the queue is empty, so work posted by other work runs in the same frame. Delayed
  // work added from here waits for the next frame, as delayed_ has already been scanned.
  for (;;) {
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) return;
      // The batch is taken under the lock but run without it; otherwise work that calls Post()
      // would block on the mutex its own thread holds.
      queueNow_.swap(queue_);
    }
    for (auto& work : queueNow_) {
      try {
        work();
      } catch (...) {
        LogException(std::current_exception());
      }
    }
    queueNow_.clear();
  }
}

// ---------------------------------------------------------------- log and records

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Normal: return "normal";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  // Reached only by a value outside the three levels.
  return "normal";
}

void World::AddRecord(engine::Record r) {
  r.frame = stampFrame_.load(std::memory_order_relaxed);
  r.time = stampTime_.load(std::memory_order_relaxed);
  std::lock_guard lock(recordMutex_);
  // The sink runs under the lock, so its calls do not overlap. It must not log or read records of
  // this world, which would take the same mutex again.
  if (sink_) sink_(r);
  if (capture_) records_.push_back(std::move(r));
}

void World::SetTimeScale(float scale) {
  // A new scale shows in deltaTime at the next Step(), or in the current frame if a poll hook or
  // the frame script sets it. NaN is refused, as it is not finite.
  if (std::isfinite(scale) && scale >= 0.0f)
    time_.timeScale = scale;
  else
    Log(LogLevel::Error, fmt::format("time scale {} refused: it must be a finite number, 0 or more", scale));
}

void World::Log(LogLevel level, std::string text) {
  engine::Record r;
  r.kind = RecordKind::Log;
  r.level = level;
  r.text = std::move(text);
  AddRecord(std::move(r));
}

void World::AddNamedRecord(RecordKind kind, std::string_view object, std::string_view machine, std::string_view name) {
  // Locked before the record is filled, unlike in AddRecord(), because it is built in shared
  // storage: a new slot of records_ or the reused scratch_, whose strings can keep their capacity
  // between events.
  std::lock_guard lock(recordMutex_);
  engine::Record& r = capture_ ? records_.emplace_back() : scratch_;
  r.kind = kind;
  r.frame = stampFrame_.load(std::memory_order_relaxed);
  r.time = stampTime_.load(std::memory_order_relaxed);
  r.object = object;
  r.machine = machine;
  r.name = name;
  if (sink_) sink_(r);
}

void World::RecordEvent(std::string_view object, std::string_view machine, std::string_view event) {
  AddNamedRecord(RecordKind::Event, object, machine, event);
}

void World::RecordState(std::string_view object, std::string_view machine, std::string_view state) {
  AddNamedRecord(RecordKind::State, object, machine, state);
}

namespace {
Record ServiceRecord(RecordKind kind, std::string service, std::string name, CallArgs args) {
  Record r;
  r.kind = kind;
  // The service goes into `name` and the call or callback into `text`; each argument becomes a key
  // with its value as JSON text.
  r.name = std::move(service);
  r.text = std::move(name);
  r.values.reserve(args.size());
  for (auto& [key, value] : args) r.values.emplace_back(std::move(key), std::move(value).JsonText());
  return r;
}
}  // namespace

void World::RecordCall(std::string service, std::string call, CallArgs args) {
  AddRecord(ServiceRecord(RecordKind::Call, std::move(service), std::move(call), std::move(args)));
}

void World::RecordCallback(std::string service, std::string callback, CallArgs fields) {
  AddRecord(ServiceRecord(RecordKind::Callback, std::move(service), std::move(callback), std::move(fields)));
}

void World::RecordInspect(std::string object, std::vector<std::pair<std::string, std::string>> values,
                          std::string component, std::string action) {
  engine::Record r;
  r.kind = RecordKind::Inspect;
  r.object = std::move(object);
  r.name = std::move(component);
  r.text = std::move(action);
  r.values = std::move(values);
  AddRecord(std::move(r));
}

void World::SetRecordSink(std::function<void(const engine::Record&)> sink) {
  // Waits for a sink call in progress, so once this returns the old sink is not called again.
  std::lock_guard lock(recordMutex_);
  sink_ = std::move(sink);
}

void World::CaptureRecords() {
  std::lock_guard lock(recordMutex_);
  capture_ = true;
}

std::vector<Record> World::Records() const {
  std::lock_guard lock(recordMutex_);
  // Throws instead of returning an empty list, so forgotten capture cannot pass for a run without
  // records.
  if (!capture_) throw std::logic_error("records are not kept: call CaptureRecords() before the run");
  return records_;
}

std::vector<std::string> World::LogLines() const {
  std::lock_guard lock(recordMutex_);
  if (!capture_) throw std::logic_error("records are not kept: call CaptureRecords() before the run");
  std::vector<std::string> out;
  for (const auto& r : records_)
    if (r.kind == RecordKind::Log) out.push_back(r.text);
  return out;
}

void World::ClearRecords() {
  std::lock_guard lock(recordMutex_);
  // Capture stays on, so later records are still kept.
  records_.clear();
}

void Debug::Log(std::string text) {
  // Without a current world the message is dropped; the same goes for warnings and errors below.
  if (World* w = World::Current()) w->Log(LogLevel::Normal, std::move(text));
}
void Debug::LogWarning(std::string text) {
  if (World* w = World::Current()) w->Log(LogLevel::Warning, std::move(text));
}
void Debug::LogError(std::string text) {
  if (World* w = World::Current()) w->Log(LogLevel::Error, std::move(text));
}

// ---------------------------------------------------------------- cameras

Camera* Camera::Main(World& world) {
  // Walks the objects in creation order on each call. The first enabled camera on an active object
  // tagged "MainCamera" wins, and a tagged object without one does not end the search.
  for (const auto& o : world.Objects()) {
    if (o->IsDestroyed() || !o->ActiveInHierarchy() || !o->CompareTag("MainCamera")) continue;
    for (Component* c : o->Components())
      if (auto* cam = dynamic_cast<Camera*>(c); cam && cam->Enabled() && !cam->IsDestroyed()) return cam;
  }
  return nullptr;
}

}  // namespace engine
