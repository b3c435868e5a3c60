/*
 * Plays an ad mediation service from a script instead of a network. Scene settings are read into
 * an AdMediationScript; initialisation, loads and shows take their outcome from it and schedule
 * the matching events, ad events on the main thread and impressions on a worker thread. Calls and
 * callbacks are also recorded in the world, a callback just before its event is raised. The mutex
 * guards the script, the positions in its sequences and the service's own records, and is released
 * before events are raised, so a handler may call back into the service.
 */
#include "SimAdMediationService.h"
#include "ServiceEntries.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/Binding.h"
#include "engine/Format.h"
#include "engine/Registry.h"
#include "engine/World.h"

namespace services {

namespace {

constexpr const char* SERVICE = "ads";
constexpr const char* NETWORK = "SimNetwork";
constexpr double REVENUE = 0.0125;

// An absent info (the service may deliver none) has every field null.
engine::CallArgs Fields(const AdInfo* info) {
  if (!info) return {{"adUnitId", std::nullopt}, {"adFormat", std::nullopt}, {"adNetwork", std::nullopt}, {"revenue", std::nullopt}};
  return {{"adUnitId", info->adUnitId}, {"adFormat", info->adFormat}, {"adNetwork", info->adNetwork}, {"revenue", info->revenue}};
}

// One ad object of either format; the rewarded one also grants rewards. Main thread only, as the
// layer uses ad objects there.
template <class Base, bool REWARDED>
class SimAd : public Base, public std::enable_shared_from_this<SimAd<Base, REWARDED>> {
 public:
  // Ads must be owned by a shared_ptr, because LoadAd and ShowAd call shared_from_this and pending
  // callbacks keep the ad alive through it. The service is held by plain reference and has to
  // outlive its ads.
  SimAd(SimAdMediationService& service, std::string adUnitId) : service_(service), adUnitId_(std::move(adUnitId)) {}

  const std::string& AdUnitId() const override { return adUnitId_; }

  void LoadAd() override {
    service_.GetWorld().RecordCall(SERVICE, "LoadAd", {{"adUnitId", adUnitId_}});
    // The outcome is drawn when the load is asked for, not when it arrives. Two loads in flight
    // therefore take successive script entries in call order, and a script change in between does
    // not alter them.
    AdLoadOutcome outcome = service_.NextLoad(adUnitId_, REWARDED);
    auto self = this->shared_from_this();
    service_.Scheduler().Schedule({0, outcome.afterSeconds}, SimThread::Main, [self, outcome] {
      bool absent = outcome.absentObjects;
      // A failed load leaves ready_ as it was, so an ad loaded earlier can still be shown.
      if (!outcome.loaded) {
        self->Deliver("OnAdLoadFailed", self->ErrorFields(absent ? nullptr : &outcome.error));
        self->OnAdLoadFailed.Raise(absent ? nullptr : &outcome.error);
        return;
      }
      // Set before the event is raised, so an OnAdLoaded handler may call IsAdReady or ShowAd at
      // once and find the ad ready.
      self->ready_ = true;
      // The info lives on this callback's stack: handlers get a pointer that is valid only while
      // the event is being raised.
      AdInfo info = self->Info();
      const AdInfo* passed = absent ? nullptr : &info;
      self->Deliver("OnAdLoaded", Fields(passed));
      self->OnAdLoaded.Raise(passed);
      if (outcome.infoChanged) {
        self->Deliver("OnAdInfoChanged", Fields(passed));
        self->OnAdInfoChanged.Raise(passed);
      }
    });
  }

  bool IsAdReady() override {
    service_.GetWorld().RecordCall(SERVICE, "IsAdReady", {{"adUnitId", adUnitId_}, {"ready", ready_}});
    return ready_;
  }

  void ShowAd(const std::optional<std::string>& placementName) override {
    service_.GetWorld().RecordCall(SERVICE, "ShowAd", {{"adUnitId", adUnitId_}, {"placement", placementName}});
    auto self = this->shared_from_this();
    // Nothing loaded: the show fails by itself, and the scripted shows stay for loaded ads.
    AdShowOutcome show;
    if (ready_) {
      show = service_.NextShow(adUnitId_, REWARDED);
    } else {
      show.kind = AdShowKind::DisplayFailed;
      show.error = AdError{509, "No ads to show"};
    }
    // Readiness ends at the call, before any display event, so a second ShowAd straight after the
    // first one fails. A scripted display failure uses up the ad too, unless keepsAd is set.
    ready_ = ready_ && show.keepsAd;  // a show uses up the loaded ad unless scripted otherwise
    SimScheduler& s = service_.Scheduler();
    // A failed display ends the show here: no impression, reward or close follows, and
    // OnAdDisplayFailed is its only event.
    if (show.kind == AdShowKind::DisplayFailed) {
      s.Schedule({0, show.displaySeconds}, SimThread::Main, [self, show] {
        AdInfo info = self->Info();
        const AdInfo* passed = show.absentObjects ? nullptr : &info;
        const AdError* error = show.absentObjects ? nullptr : &show.error;
        engine::CallArgs fields = Fields(passed);
        fields.emplace_back("code", error ? engine::CallArg(error->code) : engine::CallArg(std::nullopt));
        fields.emplace_back("message", error ? engine::CallArg(error->message) : engine::CallArg(std::nullopt));
        self->Deliver("OnAdDisplayFailed", std::move(fields));
        self->OnAdDisplayFailed.Raise(passed, error);
      });
      return;
    }
    s.Schedule({0, show.displaySeconds}, SimThread::Main, [self, show] {
      AdInfo info = self->Info();
      const AdInfo* passed = show.absentObjects ? nullptr : &info;
      self->Deliver("OnAdDisplayed", Fields(passed));
      self->OnAdDisplayed.Raise(passed);
      if (show.click) {
        self->Deliver("OnAdClicked", Fields(passed));
        self->OnAdClicked.Raise(passed);
      }
    });
    // This applies to both ad formats. The switch, the identifier and the data are all taken
    // during ShowAd, so impressions are numbered in the order of the shows even if their callbacks
    // arrive in another order.
    if (service_.Impressions()) {
      // The real service reports impressions from a thread of its own, in the order of the shows.
      ImpressionData data = Impression(service_.NextImpressionId());
      // The worker callback captures the service and copies of the data, not the ad, so ad state
      // is touched on the main thread only.
      SimAdMediationService* svc = &service_;
      bool withoutData = service_.ImpressionsWithoutData();
      s.Schedule({0, show.displaySeconds}, SimThread::Worker, [svc, data, withoutData] {
        const ImpressionData* passed = withoutData ? nullptr : &data;
        // A generic lambda, because the members it reads differ in type (texts and a number);
        // without data each field is recorded as null.
        auto field = [passed](auto member) { return passed ? engine::CallArg(passed->*member) : engine::CallArg(std::nullopt); };
        svc->GetWorld().RecordCallback(SERVICE, "OnImpressionDataReady",
                                       {{"adUnitId", field(&ImpressionData::adUnitId)},
                                        {"adFormat", field(&ImpressionData::adFormat)},
                                        {"adNetwork", field(&ImpressionData::adNetwork)},
                                        {"revenue", field(&ImpressionData::revenue)},
                                        {"allData", field(&ImpressionData::allData)}});
        svc->OnImpressionDataReady.Raise(passed);
      });
    }
    // Counted from the ShowAd call, not from the display event: with displaySeconds 0.5 and
    // watchSeconds 2, the ad closes after 2.5 seconds.
    double end = show.displaySeconds + show.watchSeconds;
    // Always false for an interstitial, so there the kinds other than DisplayFailed all play as a
    // plain display and close.
    bool reward = REWARDED && show.kind != AdShowKind::ClosedWithoutReward;
    // The reward and the close are due at the same time, so their order rests on the order of
    // these Schedule calls: before the close for Completed, after it for RewardAfterClose. Moving
    // either call changes which event the layer sees first.
    if (reward && show.kind == AdShowKind::Completed) ScheduleReward(end, show.absentObjects);
    s.Schedule({0, end}, SimThread::Main, [self, show] {
      AdInfo info = self->Info();
      const AdInfo* passed = show.absentObjects ? nullptr : &info;
      self->Deliver("OnAdClosed", Fields(passed));
      self->OnAdClosed.Raise(passed);
    });
    if (reward && show.kind == AdShowKind::RewardAfterClose) ScheduleReward(end, show.absentObjects);
  }

 private:
  // Only writes the record; the caller raises the event itself, right afterwards, so that calls
  // made by handlers appear after the callback that caused them.
  void Deliver(const char* callback, engine::CallArgs fields) {
    service_.GetWorld().RecordCallback(SERVICE, callback, std::move(fields));
  }
  // A load failure names no ad: the record names the ad object it reached.
  engine::CallArgs ErrorFields(const AdError* error) const {
    if (!error) return {{"adUnitId", adUnitId_}, {"code", std::nullopt}, {"message", std::nullopt}};
    return {{"adUnitId", adUnitId_}, {"code", error->code}, {"message", error->message}};
  }

  AdInfo Info() const { return AdInfo{adUnitId_, REWARDED ? "rewarded" : "interstitial", NETWORK, REVENUE}; }

  // Builds the typed fields first and then repeats them as JSON text in allData, so the two agree.
  // The identifier appears only in that text: id 7 gives the auctionId "sim-7".
  ImpressionData Impression(int id) const {
    ImpressionData d{adUnitId_, REWARDED ? "rewarded" : "interstitial", NETWORK, REVENUE, {}};
    nlohmann::json all = {{"auctionId", "sim-" + std::to_string(id)}, {"adUnit", d.adFormat},
                          {"adUnitId", d.adUnitId},                   {"adNetwork", d.adNetwork},
                          {"revenue", d.revenue},                     {"precision", "ESTIMATED"}};
    d.allData = all.dump();
    return d;
  }

  void ScheduleReward(double at, bool absentObjects) {
    // For an interstitial the body is discarded at compile time, so its interface needs no
    // OnAdRewarded event.
    if constexpr (REWARDED) {
      auto self = this->shared_from_this();
      service_.Scheduler().Schedule({0, at}, SimThread::Main, [self, absentObjects] {
        AdInfo info = self->Info();
        AdReward reward{"coins", 1};
        const AdInfo* passed = absentObjects ? nullptr : &info;
        const AdReward* given = absentObjects ? nullptr : &reward;
        engine::CallArgs fields = Fields(passed);
        fields.emplace_back("rewardName", given ? engine::CallArg(given->name) : engine::CallArg(std::nullopt));
        fields.emplace_back("rewardAmount", given ? engine::CallArg(given->amount) : engine::CallArg(std::nullopt));
        self->Deliver("OnAdRewarded", std::move(fields));
        self->OnAdRewarded.Raise(passed, given);
      });
    }
  }

  SimAdMediationService& service_;
  std::string adUnitId_;
  bool ready_ = false;
};

// Separates an ad made without a configuration, recorded as null, from one that was given a
// configuration, recorded as a JSON object.
engine::CallArg ConfigArg(const std::optional<AdObjectConfiguration>& config) {
  if (!config) return std::nullopt;
  return engine::CallArg::Json(nlohmann::json{{"muted", config->muted}}.dump());
}

// `setting`: its path within the ads settings; the scene loader names the file and the service.
[[noreturn]] void Bad(const std::string& setting, const std::string& problem) {
  throw engine::SettingError(setting, problem);
}

double ReadSeconds(const nlohmann::json& v, const std::string& key) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with negative numbers.
  if (!v.is_number() || !(v.get<double>() >= 0.0)) Bad(key, "must be 0 or more seconds");
  return v.get<double>();
}

std::string ReadText(const nlohmann::json& v, const std::string& key) {
  if (!v.is_string()) Bad(key, "must be a text");
  return v.get<std::string>();
}

bool ReadFlag(const nlohmann::json& v, const std::string& key) {
  if (!v.is_boolean()) Bad(key, "must be true or false");
  return v.get<bool>();
}

int ReadCode(const nlohmann::json& v, const std::string& key) {
  std::optional<int64_t> n = engine::WholeNumber(v);
  // The bounds are checked before the cast: 2147483647 is accepted and 2147483648 is refused, so
  // the cast cannot change the value.
  if (!n || *n < INT32_MIN || *n > INT32_MAX) Bad(key, "must be a whole number within 32 bits");
  return static_cast<int>(*n);
}

AdLoadOutcome ReadLoad(const nlohmann::json& v, double defaultSeconds) {
  // Starts from the default outcome and overwrites only what the entry names. {"result": "failed",
  // "after": 2} fails after 2 seconds, while the plain text "failed" fails after the unit's
  // loadSeconds.
  AdLoadOutcome o;
  o.afterSeconds = defaultSeconds;
  // Comparing a JSON value with a text is simply false for other types, so a number or null ends
  // in the error branch without a separate type check.
  auto result = [&](const nlohmann::json& r, const std::string& setting) {
    if (r == "loaded")
      o.loaded = true;
    else if (r == "failed")
      o.loaded = false;
    else
      Bad(setting, "a load outcome is \"loaded\" or \"failed\", not " + r.dump());
  };
  if (v.is_string()) {
    result(v, "");
    return o;
  }
  if (!v.is_object()) Bad("", "a load outcome is \"loaded\", \"failed\" or an object, not " + v.dump());
  for (const auto& [key, e] : v.items()) {
    if (key == "result")
      result(e, key);
    else if (key == "error")
      o.error.message = ReadText(e, key);
    else if (key == "code")
      o.error.code = ReadCode(e, key);
    else if (key == "after")
      o.afterSeconds = ReadSeconds(e, key);
    else if (key == "infoChanged")
      o.infoChanged = ReadFlag(e, key);
    else if (key == "absentObjects")
      o.absentObjects = ReadFlag(e, key);
    else
      Bad(key, "unknown setting");
  }
  return o;
}

AdShowOutcome ReadShow(const nlohmann::json& v, const AdShowOutcome& defaults) {
  // The unit's timings are the starting point: with watchSeconds 5 on the unit, the entry
  // {"click": true} still watches for 5 seconds and {"watch": 1} for 1.
  AdShowOutcome o = defaults;
  auto kind = [&](const nlohmann::json& k, const std::string& setting) {
    if (k == "completed")
      o.kind = AdShowKind::Completed;
    else if (k == "rewardAfterClose")
      o.kind = AdShowKind::RewardAfterClose;
    else if (k == "closedWithoutReward")
      o.kind = AdShowKind::ClosedWithoutReward;
    else if (k == "displayFailed")
      o.kind = AdShowKind::DisplayFailed;
    else
      Bad(setting, "a show outcome is \"completed\", \"rewardAfterClose\", \"closedWithoutReward\" or \"displayFailed\", not " +
          k.dump());
  };
  if (v.is_string()) {
    kind(v, "");
    return o;
  }
  if (!v.is_object()) Bad("", "a show outcome is a name or an object, not " + v.dump());
  for (const auto& [key, e] : v.items()) {
    if (key == "outcome")
      kind(e, key);
    else if (key == "error")
      o.error.message = ReadText(e, key);
    else if (key == "code")
      o.error.code = ReadCode(e, key);
    else if (key == "click")
      o.click = ReadFlag(e, key);
    else if (key == "after")
      o.displaySeconds = ReadSeconds(e, key);
    else if (key == "watch")
      o.watchSeconds = ReadSeconds(e, key);
    else if (key == "keepsAd")
      o.keepsAd = ReadFlag(e, key);
    else if (key == "absentObjects")
      o.absentObjects = ReadFlag(e, key);
    else
      Bad(key, "unknown setting");
  }
  return o;
}

// A fault read by `read` is placed within `setting` (a unit, or an entry of its list).
template <class Read>
auto ReadWithin(const std::string& setting, Read read) {
  // The path of a fault is built from the inside out. A bad "watch" in the second show of unit "a"
  // is raised as "watch", then placed within shows[1], and then within units.a by the outer call.
  try {
    return read();
  } catch (const engine::SettingError& e) {
    throw e.Within(setting);
  }
}

AdUnitScript ReadUnit(const nlohmann::json& v) {
  if (!v.is_object()) Bad("", "must be an object (the unit's script)");
  // The unit is read in two passes. The timings come first because they are the defaults for the
  // entries of "loads" and "shows", which would otherwise depend on the order of the keys. With
  // loadSeconds 3, the list ["loaded", {"after": 1}] gives delays of 3 and 1 seconds.
  double loadSeconds = AdLoadOutcome{}.afterSeconds;
  AdShowOutcome showDefaults;
  for (const auto& [key, e] : v.items()) {
    if (key == "loadSeconds")
      loadSeconds = ReadSeconds(e, key);
    else if (key == "displaySeconds")
      showDefaults.displaySeconds = ReadSeconds(e, key);
    else if (key == "watchSeconds")
      showDefaults.watchSeconds = ReadSeconds(e, key);
    else if (key != "loads" && key != "shows")
      Bad(key, "unknown setting");
  }
  AdUnitScript unit;
  // Without a "loads" or "shows" list the unit gets one entry with its own timings, which then
  // repeats for every load or show.
  unit.loads = {AdLoadOutcome{}};
  unit.loads[0].afterSeconds = loadSeconds;
  unit.shows = {showDefaults};
  if (v.contains("loads")) {
    const auto& loads = v["loads"];
    // An empty list is refused, since Sequenced would answer it with a default outcome that
    // ignores the unit's timings.
    if (!loads.is_array() || loads.empty()) Bad("loads", "must be a non-empty array");
    unit.loads.clear();
    for (size_t i = 0; i < loads.size(); ++i)
      unit.loads.push_back(ReadWithin(fmt::format("loads[{}]", i), [&] { return ReadLoad(loads[i], loadSeconds); }));
  }
  if (v.contains("shows")) {
    const auto& shows = v["shows"];
    if (!shows.is_array() || shows.empty()) Bad("shows", "must be a non-empty array");
    unit.shows.clear();
    for (size_t i = 0; i < shows.size(); ++i)
      unit.shows.push_back(ReadWithin(fmt::format("shows[{}]", i), [&] { return ReadShow(shows[i], showDefaults); }));
  }
  return unit;
}

// The next entry of a scripted sequence; past its end the last entry repeats.
template <class T>
T Sequenced(const std::vector<T>& seq, size_t& index) {
  if (seq.empty()) return T{};
  // For two entries, successive calls give the first, the second, and then the second again. The
  // index goes on counting past the end; only the lookup is limited. The entry is returned by
  // value, so it stays usable after the script is replaced.
  const T& t = seq[std::min(index, seq.size() - 1)];
  ++index;
  return t;
}

}  // namespace

SimAdMediationService::SimAdMediationService(engine::World& world) : world_(world), scheduler_(world) {}

SimAdMediationService& SimAdMediationService::Install(engine::World& world) {
  auto sim = std::make_shared<SimAdMediationService>(world);
  // One object is installed under both types, so what is scripted through the concrete class is
  // what users of the interface meet.
  world.Install<IAdMediationService>(sim);
  return world.Install<SimAdMediationService>(sim);
}

// The positions are cleared with the script because they index its lists. Consent, metadata,
// created ads and the impression numbering carry on.
void SimAdMediationService::SetScript(AdMediationScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
  loadIndex_.clear();
  showIndex_.clear();
}

AdMediationScript SimAdMediationService::Script() const {
  std::lock_guard lock(mutex_);
  return script_;
}

// Reads onto an empty starting script, so a setting that is left out goes back to its default;
// Change keeps its current value instead.
void SimAdMediationService::Configure(const nlohmann::json& settings) { SetScript(ReadScript(settings, {})); }

void SimAdMediationService::Change(const nlohmann::json& settings) {
  // Done before taking the lock: Script() locks the same mutex itself, and a fault in the settings
  // throws here with the script still untouched.
  AdMediationScript merged = ReadScript(settings, Script());
  std::lock_guard lock(mutex_);
  script_ = std::move(merged);
  // Sequences restart only when a unit script was given, and then for every unit. A change such as
  // {"impressions": false} leaves each unit at its place in its lists.
  if (settings.contains("rewarded") || settings.contains("interstitial") || settings.contains("units")) {
    loadIndex_.clear();
    showIndex_.clear();
  }
}

// Works on its own copy of the starting script and returns it, so a fault leaves nothing half
// changed. Fields of "init" are merged one by one, but a unit's script is replaced whole: timings
// not repeated in the new settings fall back to the defaults. "units" adds or replaces the
// identifiers it names and keeps the others.
AdMediationScript SimAdMediationService::ReadScript(const nlohmann::json& settings, AdMediationScript s) {
  if (!settings.is_object()) Bad("", "expected an object");
  for (const auto& item : settings.items()) {
    const std::string& key = item.key();
    const nlohmann::json& v = item.value();  // not a structured binding: clang 14 cannot capture one
    if (key == "engineVersion") {
      s.engineVersion = ReadText(v, key);
    } else if (key == "impressions") {
      if (v == "withoutData") {
        s.impressions = true;
        s.impressionsWithoutData = true;
      } else if (v.is_boolean()) {
        s.impressions = v.get<bool>();
        // A plain true or false also ends an earlier "withoutData", which would otherwise survive
        // a merge.
        s.impressionsWithoutData = false;
      } else {
        Bad(key, "must be true, false or \"withoutData\"");
      }
    } else if (key == "init") {
      auto result = [&](const nlohmann::json& r, const std::string& setting) {
        if (r == "success")
          s.initSucceeds = true;
        else if (r == "failure")
          s.initSucceeds = false;
        else
          Bad(setting, "must be \"success\" or \"failure\"");
      };
      if (v.is_string()) {
        result(v, key);
        continue;
      }
      if (!v.is_object()) Bad(key, "must be \"success\", \"failure\" or an object");
      for (const auto& [k, e] : v.items()) {
        std::string setting = "init." + k;
        if (k == "result")
          result(e, setting);
        else if (k == "code")
          s.initError.code = ReadCode(e, setting);
        else if (k == "message")
          s.initError.message = ReadText(e, setting);
        else if (k == "afterFrames") {
          // The type and range are checked on 64 bits first; the upper limit keeps the later
          // conversion to int exact.
          if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > 1000000)
            Bad(setting, "must be a whole number of frames, 0 or more");
          s.initDelay.frames = e.get<int>();
        } else if (k == "afterSeconds")
          s.initDelay.seconds = ReadSeconds(e, setting);
        else
          Bad(setting, "unknown setting");
      }
    } else if (key == "rewarded") {
      s.rewarded = ReadWithin(key, [&] { return ReadUnit(v); });
    } else if (key == "interstitial") {
      s.interstitial = ReadWithin(key, [&] { return ReadUnit(v); });
    } else if (key == "units") {
      if (!v.is_object()) Bad(key, "must map ad unit identifiers to scripts");
      for (const auto& unit : v.items()) {
        const nlohmann::json& u = unit.value();
        s.units[unit.key()] = ReadWithin("units." + unit.key(), [&] { return ReadUnit(u); });
      }
    } else {
      Bad(key, "unknown setting");
    }
  }
  return s;
}

void SimAdMediationService::ValidateIntegration() { world_.RecordCall(SERVICE, "ValidateIntegration"); }

std::string SimAdMediationService::EngineVersion() {
  world_.RecordCall(SERVICE, "EngineVersion");
  std::lock_guard lock(mutex_);
  return script_.engineVersion;
}

void SimAdMediationService::SetConsent(bool consent) {
  world_.RecordCall(SERVICE, "SetConsent", {{"consent", consent}});
  std::lock_guard lock(mutex_);
  consent_ = consent;
}

void SimAdMediationService::SetMetaData(const std::string& key, const std::string& value) {
  world_.RecordCall(SERVICE, "SetMetaData", {{"key", key}, {"value", value}});
  std::lock_guard lock(mutex_);
  // Appended, not merged by key: setting one key twice leaves two entries, in call order.
  metaData_.emplace_back(key, value);
}

void SimAdMediationService::Initialize(const std::string& appKey, const std::optional<std::string>& userId) {
  world_.RecordCall(SERVICE, "Initialize", {{"appKey", appKey}, {"userId", userId}});
  bool succeeds;
  InitError error;
  SimDelay delay;
  {
    // The outcome is copied under the lock, so the callback reports the script as it stood at the
    // call, whatever changes during the delay.
    std::lock_guard lock(mutex_);
    // Repeated calls are counted and not filtered: each one schedules an outcome of its own,
    // either OnInitCompleted or OnInitFailed.
    ++initializeCount_;
    succeeds = script_.initSucceeds;
    error = script_.initError;
    delay = script_.initDelay;
  }
  // Initialisation may be asked for from any thread; its outcome arrives on the main thread.
  scheduler_.Schedule(delay, SimThread::Main, [this, succeeds, error, appKey] {
    if (succeeds) {
      InitConfiguration config{appKey};
      world_.RecordCallback(SERVICE, "OnInitCompleted", {{"appKey", config.appKey}});
      OnInitCompleted.Raise(&config);
    } else {
      world_.RecordCallback(SERVICE, "OnInitFailed", {{"code", error.code}, {"message", error.message}});
      OnInitFailed.Raise(&error);
    }
  });
}

std::shared_ptr<IRewardedAd> SimAdMediationService::CreateRewardedAd(const std::string& adUnitId,
                                                                     const std::optional<AdObjectConfiguration>& config) {
  world_.RecordCall(SERVICE, "CreateRewardedAd", {{"adUnitId", adUnitId}, {"config", ConfigArg(config)}});
  auto ad = std::make_shared<SimAd<IRewardedAd, true>>(*this, adUnitId);
  std::lock_guard lock(mutex_);
  // The service keeps a share of the ad, so the ad lives on after its creator drops it and can be
  // looked up through RewardedAds. The configuration is only recorded and does not alter how the
  // ad behaves.
  rewarded_.push_back(ad);
  return ad;
}

std::shared_ptr<IInterstitialAd> SimAdMediationService::CreateInterstitialAd(
    const std::string& adUnitId, const std::optional<AdObjectConfiguration>& config) {
  world_.RecordCall(SERVICE, "CreateInterstitialAd", {{"adUnitId", adUnitId}, {"config", ConfigArg(config)}});
  auto ad = std::make_shared<SimAd<IInterstitialAd, false>>(*this, adUnitId);
  std::lock_guard lock(mutex_);
  interstitial_.push_back(ad);
  return ad;
}

std::optional<bool> SimAdMediationService::Consent() const {
  std::lock_guard lock(mutex_);
  return consent_;
}

// Returns a copy taken under the lock, as the accessors below do for their lists, so the caller
// can walk it while other threads add entries.
std::vector<std::pair<std::string, std::string>> SimAdMediationService::MetaData() const {
  std::lock_guard lock(mutex_);
  return metaData_;
}

int SimAdMediationService::InitializeCount() const {
  std::lock_guard lock(mutex_);
  return initializeCount_;
}

std::vector<std::shared_ptr<IRewardedAd>> SimAdMediationService::RewardedAds() const {
  std::lock_guard lock(mutex_);
  return rewarded_;
}

std::vector<std::shared_ptr<IInterstitialAd>> SimAdMediationService::InterstitialAds() const {
  std::lock_guard lock(mutex_);
  return interstitial_;
}

// Returns a reference into script_, so the caller must hold the mutex until it is done with the
// result; NextLoad and NextShow do. A script under the unit's own identifier takes the place of
// the format's script entirely.
const AdUnitScript& SimAdMediationService::UnitScript(const std::string& adUnitId, bool rewarded) const {
  auto it = script_.units.find(adUnitId);
  if (it != script_.units.end()) return it->second;
  return rewarded ? script_.rewarded : script_.interstitial;
}

AdLoadOutcome SimAdMediationService::NextLoad(const std::string& adUnitId, bool rewarded) {
  std::lock_guard lock(mutex_);
  // The position belongs to the ad unit, not to the ad object: two ads with the same identifier
  // share one sequence, and the second ad's first load gets the second entry. A unit seen for the
  // first time starts at 0.
  return Sequenced(UnitScript(adUnitId, rewarded).loads, loadIndex_[adUnitId]);
}

AdShowOutcome SimAdMediationService::NextShow(const std::string& adUnitId, bool rewarded) {
  std::lock_guard lock(mutex_);
  return Sequenced(UnitScript(adUnitId, rewarded).shows, showIndex_[adUnitId]);
}

bool SimAdMediationService::Impressions() const {
  std::lock_guard lock(mutex_);
  return script_.impressions;
}

bool SimAdMediationService::ImpressionsWithoutData() const {
  std::lock_guard lock(mutex_);
  return script_.impressionsWithoutData;
}

int SimAdMediationService::NextImpressionId() {
  std::lock_guard lock(mutex_);
  // Never reset by a new script, so identifiers do not repeat during the life of the service.
  return ++impressionSeq_;
}

engine::ServiceEntry AdsServiceEntry() {
  engine::ServiceEntry e;
  e.key = SERVICE;
  e.install = [](engine::World& world) { SimAdMediationService::Install(world); };
  e.configure = [](engine::World& world, const nlohmann::json& settings) {
    world.Get<SimAdMediationService>().Configure(settings);
  };
  // A change runs in two steps. The settings are read once now and the result is dropped, so a
  // fault is raised before anything has changed; the returned function, which holds its own copy
  // of the settings, applies them when it is called. An empty starting script is enough for the
  // check, as no check depends on the current values.
  e.change = [](engine::World&, const nlohmann::json& settings) -> std::function<void(engine::World&)> {
    SimAdMediationService::ReadScript(settings, {});
    return [settings](engine::World& world) { world.Get<SimAdMediationService>().Change(settings); };
  };
  return e;
}

}  // namespace services
