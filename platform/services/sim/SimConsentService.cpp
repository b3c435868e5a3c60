/*
 * Plays a scripted consent flow. The script says how requests end, while `status_` and
 * `canRequestAds_` hold the state that queries read and that updates, forms and Reset alter.
 * Update and form requests record the call, choose an error or none, and hand their callback to
 * Complete, which delivers it inline or on a worker after the scripted delay. `mutex_` guards the
 * script and the state across those threads and is released before callbacks run, so they may
 * query the service.
 */
#include "SimConsentService.h"
#include "ServiceEntries.h"

#include <nlohmann/json.hpp>

#include "engine/Format.h"
#include "engine/Registry.h"
#include "engine/World.h"

namespace services {

namespace {

constexpr const char* SERVICE = "consent";

// The permission that follows from a status when the script gives none: Required yields false,
// Obtained yields true.
bool AllowsAds(ConsentStatus s) { return s == ConsentStatus::NotRequired || s == ConsentStatus::Obtained; }

// `setting`: its path within the consent settings; the scene loader names the file and the service.
[[noreturn]] void Bad(const std::string& setting, const std::string& problem) {
  throw engine::SettingError(setting, problem);
}

ConsentStatus ReadStatus(const nlohmann::json& v, const char* key) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "undetermined") return ConsentStatus::Undetermined;
    if (s == "notRequired") return ConsentStatus::NotRequired;
    if (s == "required") return ConsentStatus::Required;
    if (s == "obtained") return ConsentStatus::Obtained;
  }
  // Also reached by text that matches no name; the comparison is case-sensitive. Bad does not
  // return, so no value is needed here.
  Bad(key, "must be \"undetermined\", \"notRequired\", \"required\" or \"obtained\"");
}

bool ReadBool(const nlohmann::json& v, const char* key) {
  if (!v.is_boolean()) Bad(key, "must be true or false");
  return v.get<bool>();
}

// Null clears an error scripted earlier, whereas leaving the key out keeps it.
std::optional<std::string> ReadMessage(const nlohmann::json& v, const char* key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) Bad(key, "must be an error message or null");
  return v.get<std::string>();
}

}  // namespace

// Applying the default script gives the stored status and permission their values before any
// settings arrive.
SimConsentService::SimConsentService(engine::World& world) : world_(world), scheduler_(world) { SetScript({}); }

// One object is registered under two types: callers find it by the interface, and the service
// entry finds it by its own type to script it.
SimConsentService& SimConsentService::Install(engine::World& world) {
  auto sim = std::make_shared<SimConsentService>(world);
  world.Install<IConsentService>(sim);
  return world.Install<SimConsentService>(sim);
}

void SimConsentService::SetScript(ConsentScript script) {
  std::lock_guard lock(mutex_);
  status_ = script.status;
  // An explicit permission beats the derived one: "required" alone gives false, but with
  // "canRequestAds" true it gives true.
  canRequestAds_ = script.canRequestAds.value_or(AllowsAds(script.status));
  script_ = std::move(script);
}

ConsentScript SimConsentService::Script() const {
  std::lock_guard lock(mutex_);
  return script_;
}

// Starts from the default script, so keys left out return to their defaults; Change starts from
// the current script instead.
void SimConsentService::Configure(const nlohmann::json& settings) { SetScript(ReadScript(settings, {})); }

// Works on its own copy of the script and touches no service, so a bad setting throws without
// leaving anything half applied.
ConsentScript SimConsentService::ReadScript(const nlohmann::json& settings, ConsentScript s) {
  if (!settings.is_object()) Bad("", "expected an object");
  for (const auto& [key, v] : settings.items()) {
    if (key == "status") {
      s.status = ReadStatus(v, "status");
    } else if (key == "canRequestAds") {
      s.canRequestAds = ReadBool(v, "canRequestAds");
    } else if (key == "answer") {
      if (v == "accept")
        s.answer = ConsentScript::Answer::Accept;
      else if (v == "decline")
        s.answer = ConsentScript::Answer::Decline;
      else if (v == "close")
        s.answer = ConsentScript::Answer::Close;
      else
        Bad("answer", "must be \"accept\", \"decline\" or \"close\"");
    } else if (key == "statusAfterForm") {
      // Null returns to the ordinary outcome of the form, with no override of the status.
      if (v.is_null())
        s.statusAfterForm.reset();
      else
        s.statusAfterForm = ReadStatus(v, "statusAfterForm");
    } else if (key == "canRequestAdsAfterForm") {
      if (v.is_null())
        s.canRequestAdsAfterForm.reset();
      else
        s.canRequestAdsAfterForm = ReadBool(v, "canRequestAdsAfterForm");
    } else if (key == "updateError") {
      s.updateError = ReadMessage(v, "updateError");
    } else if (key == "formError") {
      s.formError = ReadMessage(v, "formError");
    } else if (key == "neverCompletes") {
      if (v == false || v == "none")
        s.neverCompletes = ConsentScript::Hang::None;
      else if (v == true || v == "update")
        s.neverCompletes = ConsentScript::Hang::Update;
      else if (v == "form")
        s.neverCompletes = ConsentScript::Hang::Form;
      else
        Bad("neverCompletes", "must be false, \"update\" or \"form\"");
    } else if (key == "delivery") {
      if (v == "worker")
        s.delivery = ConsentScript::Delivery::Worker;
      else if (v == "inline")
        s.delivery = ConsentScript::Delivery::Inline;
      else
        Bad("delivery", "must be \"worker\" or \"inline\"");
    } else if (key == "afterFrames") {
      // Checked on 64 bits before narrowing to int, so a huge number is refused rather than cut
      // down.
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1000000)
        Bad("afterFrames", "must be a whole number of frames, 0 or more");
      s.delay.frames = v.get<int>();
    } else if (key == "afterSeconds") {
      // Written as a negated comparison so that NaN is refused too.
      if (!v.is_number() || !(v.get<double>() >= 0.0)) Bad("afterSeconds", "must be 0 or more seconds");
      s.delay.seconds = v.get<double>();
    } else {
      Bad(key, "unknown setting");
    }
  }
  return s;
}

void SimConsentService::Change(const nlohmann::json& settings) {
  // Script() takes `mutex_` itself, so it is called before the lock below. A bad setting throws
  // here, with nothing changed yet.
  ConsentScript merged = ReadScript(settings, Script());
  std::lock_guard lock(mutex_);
  // What is stored changes only when the change says so; requests under way keep their course.
  if (settings.contains("status") || settings.contains("canRequestAds")) {
    // Either key sets both stored values from the merged script. Changing "required" to "obtained"
    // with no explicit permission also turns `canRequestAds_` true; giving just "canRequestAds"
    // also puts the status back to the script's.
    status_ = merged.status;
    canRequestAds_ = merged.canRequestAds.value_or(AllowsAds(merged.status));
  }
  script_ = std::move(merged);
}

void SimConsentService::Complete(const char* request, ConsentCompletion onDone, std::optional<ConsentError> error) {
  ConsentScript::Delivery delivery;
  SimDelay delay;
  {
    std::lock_guard lock(mutex_);
    delivery = script_.delivery;
    delay = script_.delay;
  }
  // With no callback nothing is recorded or scheduled. Form requests that succeed pass a wrapper
  // of their own, so their effect on the state takes place even then.
  if (!onDone) return;
  // Recorded on the delivering thread, just before the callback. `request` is kept as a bare
  // pointer, so it must outlive the delay, as the string literals passed here do.
  onDone = [this, request, onDone = std::move(onDone)](const std::optional<ConsentError>& e) {
    world_.RecordCallback(SERVICE, request, {{"error", e ? engine::CallArg(e->message) : engine::CallArg(std::nullopt)}});
    onDone(e);
  };
  if (delivery == ConsentScript::Delivery::Inline) {
    // Runs before the request returns, on the caller's thread, and ignores the scripted delay.
    onDone(error);
    return;
  }
  scheduler_.Schedule(delay, SimThread::Worker,
                      [onDone = std::move(onDone), error = std::move(error)] { onDone(error); });
}

void SimConsentService::RequestConsentInfoUpdate(const ConsentRequestParameters& parameters,
                                                 ConsentCompletion onDone) {
  world_.RecordCall(SERVICE, "RequestConsentInfoUpdate",
                    {{"tagForUnderAgeOfConsent", parameters.tagForUnderAgeOfConsent},
                     {"debugGeography", parameters.debugSettings.debugGeography},
                     {"testDeviceHashedIds",
                      engine::CallArg::Json(nlohmann::json(parameters.debugSettings.testDeviceHashedIds).dump())}});
  std::optional<ConsentError> error;
  {
    std::lock_guard lock(mutex_);
    // The call stays on record, but the callback never comes and the stored state is left alone.
    if (script_.neverCompletes == ConsentScript::Hang::Update) return;
    // An error leaves the stored state alone. Without one, a status already determined is kept, so
    // an Obtained status survives further updates.
    if (script_.updateError) {
      error = ConsentError{*script_.updateError};
    } else if (status_ == ConsentStatus::Undetermined) {
      // Nothing stored (a reset): the update determines the status afresh.
      status_ = script_.status;
      canRequestAds_ = script_.canRequestAds.value_or(AllowsAds(script_.status));
    }
  }
  // Called with the lock released, since Complete takes `mutex_` and inline delivery may lead back
  // into this service.
  Complete("RequestConsentInfoUpdate", std::move(onDone), std::move(error));
}

ConsentStatus SimConsentService::GetConsentStatus() {
  world_.RecordCall(SERVICE, "GetConsentStatus");
  std::lock_guard lock(mutex_);
  return status_;
}

bool SimConsentService::CanRequestAds() {
  world_.RecordCall(SERVICE, "CanRequestAds");
  std::lock_guard lock(mutex_);
  return canRequestAds_;
}

void SimConsentService::LoadAndShowConsentFormIfRequired(ConsentCompletion onDone) {
  world_.RecordCall(SERVICE, "LoadAndShowConsentFormIfRequired");
  std::optional<ConsentError> error;
  {
    std::lock_guard lock(mutex_);
    if (script_.neverCompletes == ConsentScript::Hang::Form) return;
    if (script_.formError) error = ConsentError{*script_.formError};
  }
  // A form that fails completes without an answer, so status and permission stay as they were.
  if (error) {
    Complete("LoadAndShowConsentFormIfRequired", std::move(onDone), std::move(error));
    return;
  }
  // The user answers when the form closes, just before the completion.
  Complete(
      "LoadAndShowConsentFormIfRequired",
      [this, onDone = std::move(onDone)](const std::optional<ConsentError>& none) {
        {
          // The state changes on delivery, not on request, so a script changed in the meantime
          // decides the answer. The block ends before the caller's callback, which can then read
          // the new state.
          std::lock_guard lock(mutex_);
          if (status_ == ConsentStatus::Required && script_.answer != ConsentScript::Answer::Close) {
            // Either answer is a decision on record; a form closed without one changes nothing.
            status_ = ConsentStatus::Obtained;
            // From Required, accepting gives Obtained with ads allowed, and declining gives
            // Obtained with ads not allowed.
            canRequestAds_ = script_.answer == ConsentScript::Answer::Accept;
          }
          // These overrides come last and apply whatever the answer, also when the form was closed
          // or the status was not Required.
          if (script_.statusAfterForm) status_ = *script_.statusAfterForm;
          if (script_.canRequestAdsAfterForm) canRequestAds_ = *script_.canRequestAdsAfterForm;
        }
        if (onDone) onDone(none);
      },
      std::nullopt);
}

// Ads stay disallowed until an update without an error derives both values from the script again,
// or a script or change sets them.
void SimConsentService::Reset() {
  world_.RecordCall(SERVICE, "Reset");
  std::lock_guard lock(mutex_);
  status_ = ConsentStatus::Undetermined;
  canRequestAds_ = false;
}

engine::ServiceEntry ConsentServiceEntry() {
  engine::ServiceEntry e;
  e.key = "consent";
  e.install = [](engine::World& world) { SimConsentService::Install(world); };
  e.configure = [](engine::World& world, const nlohmann::json& settings) {
    world.Get<SimConsentService>().Configure(settings);
  };
  e.change = [](engine::World&, const nlohmann::json& settings) -> std::function<void(engine::World&)> {
    // Parsed just to raise errors early; the result is dropped. Defaults serve as the base because
    // the checks do not depend on it, and the real merge uses the script in force when the change
    // is applied.
    SimConsentService::ReadScript(settings, {});
    return [settings](engine::World& world) { world.Get<SimConsentService>().Change(settings); };
  };
  return e;
}

}  // namespace services
