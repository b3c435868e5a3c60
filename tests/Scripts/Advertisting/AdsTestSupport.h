// A world with the advertising component on an object beside its state machine, the simulated
// consent and ad-mediation services, and helpers to read what happened.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Advertisting/MediationAdsManager.h"
#include "GameTypes.h"
#include "engine/World.h"
#include "fsm/Fsm.h"
#include "scene/PlatformTypes.h"
#include "services/sim/SimAdMediationService.h"
#include "services/sim/SimConsentService.h"
#include "platform/RecordText.h"
#include "support/CapturingWorld.h"

// Reaches the component's private state and operations.
struct MediationAdsManagerTestAccess {
  struct Flags {
    bool loadingInterstitial, loadingRewarded, scheduledInterstitial, scheduledRewarded;
    int32_t attemptInterstitial, attemptRewarded;
  };
  static Flags Read(const MediationAdsManager& m) {
    // Filled by position, so the order must follow the fields of Flags; two swapped bools would
    // still compile.
    return {m._isLoadingInterstitial,      m._isLoadingRewarded,        m._retryInterstitialScheduled,
            m._retryRewardedScheduled,     m._retryInterstitialAttempt, m._retryRewardedAttempt};
  }
  static bool AdsEnabled(const MediationAdsManager& m) { return m.isAdsEnabled; }
  static bool HasFsm(const MediationAdsManager& m) { return m.fsm.Present(); }
  // Small values let a test reach the cap or a retry without much game time.
  static void SetRetrySettings(MediationAdsManager& m, float base, float max) {
    m.retryBaseDelaySeconds = base;
    m.retryMaxDelaySeconds = max;
  }
  static float Backoff(const MediationAdsManager& m, int32_t attempt) { return m.CalculateBackoffDelaySeconds(attempt); }
  static void SetRewardedScheduled(MediationAdsManager& m, bool v) { m._retryRewardedScheduled = v; }
  // Hands the component a consent result directly, without a run of the consent service.
  static void ConsentCallback(MediationAdsManager& m, const std::optional<std::string>& error) {
    m.OnConsentGathered(error);
  }
};

namespace adstest {

using Access = MediationAdsManagerTestAccess;

// Both the name given to the machine and the default for the component's FsmName, so the two match
// unless a test sets another name.
inline constexpr const char* FSM_NAME = "Ads FSM";
inline constexpr const char* SHOW_FAILED = "L/ShowFailed";
inline constexpr const char* SHOW_FINISHED = "L/ShowFinished";

// An action that runs a test's hook when its state is entered.
class ProbeAction : public fsm::Action {
 public:
  // May stay empty, in which case entering the state does nothing more.
  std::function<void()> hook;
  void OnEnter() override {
    if (hook) hook();
  }
};

class AdsWorld {
 public:
  // Declared before the world, which is given a pointer to it, so that it is destroyed after the
  // world.
  engine::Registry registry;
  testing_support::CapturingWorld world;
  // The pointers from here on own nothing; what they point to belongs to the world or to the state
  // machine in it. machine, onFailed and onFinished stay null without a machine, and manager stays
  // null without the component.
  services::SimConsentService* consent = nullptr;
  services::SimAdMediationService* ads = nullptr;
  engine::GameObject* object = nullptr;
  fsm::Fsm* machine = nullptr;
  ProbeAction* onFailed = nullptr;    // in the state "L/ShowFailed" leads to
  ProbeAction* onFinished = nullptr;  // in the state "L/ShowFinished" leads to
  MediationAdsManager* manager = nullptr;

  struct Setup {
    // Only the component's side of the link. The machine is named FSM_NAME in any case, so another
    // value here gives a component whose name matches no machine on its object.
    std::string fsmName = FSM_NAME;  // what the component's FsmName holds
    bool machine = true;             // the state machine named FSM_NAME on the component's object
    bool component = true;
  };

  // GCC and Clang reject Setup{} as a default argument at this point, because the member
  // initializers of a nested class are not usable until the outer class is complete; delegating
  // avoids that.
  AdsWorld() : AdsWorld(Setup{}) {}
  // The component is added after its machine.
  explicit AdsWorld(Setup setup) {
    scene::RegisterPlatformTypes(registry);
    RegisterGameTypes(registry);
    world.SetRegistry(&registry);
    // Has to come before the Get calls below, which look up the installed services.
    registry.InstallServices(world);
    consent = &world.Get<services::SimConsentService>();
    ads = &world.Get<services::SimAdMediationService>();
    // By default consent is no obstacle: ads are allowed without a form, and the service answers
    // during the call instead of on a worker. Tests of other paths replace the script before they
    // start the flow.
    services::ConsentScript allowed;
    allowed.status = services::ConsentStatus::NotRequired;
    allowed.delivery = services::ConsentScript::Delivery::Inline;
    consent->SetScript(allowed);

    object = &world.CreateObject("Ads");
    if (setup.machine) {
      machine = &world.AddComponent<fsm::Fsm>(*object);
      machine->name = FSM_NAME;
      machine->AddEvent(SHOW_FAILED);
      machine->AddEvent(SHOW_FINISHED);
      fsm::State& idle = machine->AddState("Idle");
      fsm::State& failed = machine->AddState("Failed");
      fsm::State& finished = machine->AddState("Finished");
      // Every state, Idle included, accepts both events, so a later outcome is not lost: after
      // "L/ShowFinished" has led to Finished, "L/ShowFailed" still leads to Failed.
      for (fsm::State* s : {&idle, &failed, &finished}) {
        s->transitions.push_back({SHOW_FAILED, &failed});
        s->transitions.push_back({SHOW_FINISHED, &finished});
      }
      auto probeFailed = std::make_unique<ProbeAction>();
      auto probeFinished = std::make_unique<ProbeAction>();
      // The raw pointers are taken while the unique_ptrs still hold the actions, as the moves
      // below leave those null.
      onFailed = probeFailed.get();
      onFinished = probeFinished.get();
      machine->AddAction(failed, std::move(probeFailed));
      machine->AddAction(finished, std::move(probeFinished));
      machine->SetStartState(idle);
    }
    if (setup.component) {
      manager = &world.AddComponent<MediationAdsManager>(*object);
      // The constructor does not start the world, so a test can still change this and other fields
      // before StartUp.
      manager->FsmName = std::move(setup.fsmName);
    }
  }

  // This and Flags need the component; with component = false there is nothing to dereference.
  MediationAdsManager& M() { return *manager; }
  MediationAdsManagerTestAccess::Flags Flags() const { return Access::Read(*manager); }

  // Start-up, then frames until the service has reported its initialisation.
  void StartEnabled() {
    world.StartUp();
    // Gives up after ten frames without failing, so a test that depends on ads being enabled
    // should see that in its own checks.
    for (int i = 0; i < 10 && !Access::AdsEnabled(*manager); ++i) world.Step();
  }
  void RunSeconds(double seconds) {
    // Counts game time, not real time, in whole frames. The small tolerance in the loop keeps a
    // rounding error in the summed frame times from costing an extra frame: a clock at
    // 0.9999999999 counts as having reached 1.0.
    double end = world.GameTime() + seconds;
    while (world.GameTime() < end - 1e-9) world.Step();
  }
  // Invokes an operation by its name, as text, with no argument. A failed ASSERT leaves only this
  // helper; the test that called it is marked as failed but runs on.
  void Call(std::string_view op) {
    engine::FieldContext ctx{&world, object, nullptr};
    auto status = engine::InvokeByName(*manager, op, nullptr, ctx);
    ASSERT_TRUE(status.Ok()) << status.error;
  }

  std::vector<std::string> Lines() const { return world.LogLines(); }
  // Log lines written since `mark` lines had been written.
  std::vector<std::string> LinesSince(size_t mark) const {
    // A mark past the end gives an empty list. With 7 lines and a mark of 5, the last two are
    // returned.
    auto all = Lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
  }
  size_t Count(std::string_view line) const {
    size_t n = 0;
    // The whole line has to be equal; each match adds 1. CountPrefix is the one for lines that end
    // in varying text.
    for (const auto& l : Lines()) n += l == line;
    return n;
  }
  size_t CountPrefix(std::string_view prefix) const {
    size_t n = 0;
    for (const auto& l : Lines()) n += l.starts_with(prefix);
    return n;
  }
  // The two outcome events the component sent, in order.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Event && r.name.starts_with("L/")) out.push_back(r.name);
    return out;
  }
  // For a call record, name holds the service and text the call, as in "consent" and "Reset".
  std::vector<engine::Record> Calls(std::string_view service, std::string_view call) const {
    std::vector<engine::Record> out;
    for (const auto& r : world.Records())
      if (r.kind == engine::RecordKind::Call && r.name == service && r.text == call) out.push_back(r);
    return out;
  }
  // A position among all records, meant for Story. LinesSince counts log lines only, so the two
  // marks are not interchangeable.
  size_t RecordMark() const { return world.Records().size(); }
  // A compact story of what happened: log lines, outcome events ("event X") and ad loads and
  // shows ("LoadAd unit", "ShowAd unit").
  std::vector<std::string> Story(size_t fromRecord = 0) const {
    std::vector<std::string> out;
    // Goes through the records once, so lines, events and calls keep the order in which they
    // happened relative to each other.
    auto records = world.Records();
    for (size_t i = fromRecord; i < records.size(); ++i) {
      const auto& r = records[i];
      if (r.kind == engine::RecordKind::Log) out.push_back(r.text);
      if (r.kind == engine::RecordKind::Event && r.name.starts_with("L/")) out.push_back("event " + r.name);
      // The unit is taken from the call's first argument; at() throws if a call was recorded
      // without any.
      if (r.kind == engine::RecordKind::Call && (r.text == "LoadAd" || r.text == "ShowAd"))
        out.push_back(r.text + " " + testing_support::ArgText(r.values.at(0).second));
    }
    return out;
  }
};

// A load that succeeds after the given number of seconds; the success itself is the default of
// AdLoadOutcome.
inline services::AdLoadOutcome Loaded(double after = 0.5) {
  services::AdLoadOutcome o;
  o.afterSeconds = after;
  return o;
}
inline services::AdLoadOutcome Failed(std::string error = "No fill", double after = 0.5) {
  services::AdLoadOutcome o;
  o.loaded = false;
  // The code is the same for each failure made here; only the message and the delay vary.
  o.error = {509, std::move(error)};
  o.afterSeconds = after;
  return o;
}
inline services::AdShowOutcome Show(services::AdShowKind kind) {
  services::AdShowOutcome o;
  o.kind = kind;
  return o;
}

}  // namespace adstest
