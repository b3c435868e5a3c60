/*
 * Checks the consent flow of AdsConsentController against a scripted consent service: what it
 * logs, which service calls it makes, and how its completion callback is called. Each test builds
 * an AdsWorld without the advertising component, sets a script where the default one does not fit,
 * starts the flow through the controller's static functions and steps the world so that pending
 * completions arrive. The results are then read from the world's records and from an Outcome,
 * which the callback fills in.
 */
#include "Advertisting/AdsConsentController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "AdsTestSupport.h"

namespace {

using adstest::AdsWorld;
using services::ConsentScript;
using services::ConsentStatus;
using ::testing::ElementsAreArray;

// The controller is called directly here, so neither the state machine nor the component is
// needed, and no other code in the fixture starts a consent run that would add lines.
const AdsWorld::Setup NO_COMPONENT{.fsmName = "", .machine = false, .component = false};

// What a completion callback received, from whichever thread called it.
struct Outcome {
  std::mutex mutex;
  int calls = 0;
  // Empty both before the first call and after a run without error; calls tells the two apart.
  std::optional<std::string> error;
  std::thread::id thread;

  // The callback keeps a pointer to this Outcome, so the Outcome must stay alive for as long as
  // the service may still call back.
  AdsConsentController::Completion Callback() {
    return [this](const std::optional<std::string>& e) {
      std::lock_guard lock(mutex);
      ++calls;
      error = e;
      thread = std::this_thread::get_id();
    };
  }
  int Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

struct RunCase {
  const char* name;
  ConsentScript script;
  std::vector<std::string> lines;
  std::optional<std::string> error;  // handed to the callback
  bool formRequested;
};

ConsentScript Script(ConsentStatus status, ConsentScript::Answer answer = ConsentScript::Answer::Accept) {
  ConsentScript s;
  s.status = status;
  s.answer = answer;
  return s;
}

// The status never shows in the log of this case, because the flow ends at the failed update.
ConsentScript WithUpdateError(std::string message) {
  ConsentScript s = Script(ConsentStatus::Required);
  s.updateError = std::move(message);
  return s;
}

// The status must be Required: with NotRequired or Obtained the flow skips the form and the error
// would not come up.
ConsentScript WithFormError(std::string message) {
  ConsentScript s = Script(ConsentStatus::Required);
  s.formError = std::move(message);
  return s;
}

// The expected lines are complete and in order. A declined form still closes with the status
// Obtained and no error, since that status says the user has answered, not that ads are allowed;
// only the CanRequestAds line differs from the accepted case. formRequested is true in the form
// error case too, because the form was asked for before it failed.
const RunCase RUN_CASES[] = {
    {"AdsAlreadyAllowed",
     Script(ConsentStatus::NotRequired),
     {"[Vorla] ConsentData start", "[Vorla] Update success. ConsentStatus = NotRequired", "[Vorla] CanRequestAds = True",
      "[Vorla] Consent already allows ads. Skipping form."},
     std::nullopt,
     false},
    {"StoredConsentAllowsAds",
     Script(ConsentStatus::Obtained),
     {"[Vorla] ConsentData start", "[Vorla] Update success. ConsentStatus = Obtained", "[Vorla] CanRequestAds = True",
      "[Vorla] Consent already allows ads. Skipping form."},
     std::nullopt,
     false},
    {"FormAccepted",
     Script(ConsentStatus::Required),
     {"[Vorla] ConsentData start", "[Vorla] Update success. ConsentStatus = Required", "[Vorla] CanRequestAds = False",
      "[Vorla] Loading consent form", "[Vorla] Form closed. ConsentStatus = Obtained",
      "[Vorla] CanRequestAds after form = True"},
     std::nullopt,
     true},
    {"FormDeclinedStillEndsWithoutError",
     Script(ConsentStatus::Required, ConsentScript::Answer::Decline),
     {"[Vorla] ConsentData start", "[Vorla] Update success. ConsentStatus = Required", "[Vorla] CanRequestAds = False",
      "[Vorla] Loading consent form", "[Vorla] Form closed. ConsentStatus = Obtained",
      "[Vorla] CanRequestAds after form = False"},
     std::nullopt,
     true},
    {"UpdateError",
     WithUpdateError("Network unreachable"),
     {"[Vorla] ConsentData start", "[Vorla] Update error: Network unreachable"},
     "Network unreachable",
     false},
    {"FormError",
     WithFormError("Form unavailable"),
     {"[Vorla] ConsentData start", "[Vorla] Update success. ConsentStatus = Required", "[Vorla] CanRequestAds = False",
      "[Vorla] Loading consent form", "[Vorla] Show form error: Form unavailable"},
     "Form unavailable",
     true},
};

class ConsentRun : public ::testing::TestWithParam<RunCase> {};

// Runs each case twice, in a new world each time, since the log and the outcome must be the same
// whether the service completes during the call or on a worker thread.
TEST_P(ConsentRun, LogsInOrderAndCompletesOnceOnTheServicesThread) {
  const RunCase& c = GetParam();
  for (auto delivery : {ConsentScript::Delivery::Inline, ConsentScript::Delivery::Worker}) {
    SCOPED_TRACE(delivery == ConsentScript::Delivery::Inline ? "inline" : "worker");
    AdsWorld w(NO_COMPONENT);
    ConsentScript script = c.script;
    script.delivery = delivery;
    w.consent->SetScript(script);
    Outcome outcome;
    AdsConsentController::ConsentData(outcome.Callback());
    // Worker completions arrive as frames pass, and the update and the form each need one; five
    // steps leave room for both.
    for (int i = 0; i < 5; ++i) w.world.Step();

    EXPECT_THAT(w.Lines(), ElementsAreArray(c.lines));
    // Stops here unless there was exactly one call, as error and thread mean nothing without one.
    ASSERT_EQ(outcome.Calls(), 1);
    EXPECT_EQ(outcome.error, c.error);
    // The controller must not move the callback to another thread: inline it runs on the test's
    // thread, with a worker it does not.
    EXPECT_EQ(outcome.thread == std::this_thread::get_id(), delivery == ConsentScript::Delivery::Inline);
    EXPECT_EQ(w.Calls("consent", "LoadAndShowConsentFormIfRequired").size(), c.formRequested ? 1u : 0u);
    // One status query is expected for each line that prints a status: two when the form closes,
    // one when the form is skipped or fails, none after an update error.
    size_t statusLines = 0;
    for (const auto& l : c.lines) statusLines += l.find("ConsentStatus = ") != std::string::npos;
    EXPECT_EQ(w.Calls("consent", "GetConsentStatus").size(), statusLines);
    for (const auto& r : w.world.Records()) {
      if (r.kind != engine::RecordKind::Log) continue;
      // Matches both "Update error: " and "Show form error: ", the lines that must be logged at
      // error level.
      bool isError = r.text.find(" error: ") != std::string::npos;
      EXPECT_EQ(r.level, isError ? engine::LogLevel::Error : engine::LogLevel::Normal) << r.text;
    }
  }
}

// The case name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ConsentRun, ::testing::ValuesIn(RUN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// No frame is stepped, so the request has to be made within the ConsentData call itself.
TEST(AdsConsentController, UpdateAsksWithTheUnderAgeTagFalseAndNoDebugSettings) {
  AdsWorld w(NO_COMPONENT);
  AdsConsentController::ConsentData(nullptr);
  auto calls = w.Calls("consent", "RequestConsentInfoUpdate");
  ASSERT_EQ(calls.size(), 1u);
  using Args = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(calls[0].values, (Args{{"tagForUnderAgeOfConsent", "false"}, {"debugGeography", "0"}, {"testDeviceHashedIds", "[]"}}));
}

// Changing the script between the two calls would go unnoticed if the first answer were cached.
TEST(AdsConsentController, CanRequestAdsAsksTheServiceEveryTime) {
  AdsWorld w(NO_COMPONENT);
  EXPECT_TRUE(AdsConsentController::CanRequestAds());
  ConsentScript s = Script(ConsentStatus::Required);
  w.consent->SetScript(s);
  EXPECT_FALSE(AdsConsentController::CanRequestAds());
  EXPECT_THAT(w.Lines(), ElementsAreArray({"[Vorla] CanRequestAds = True", "[Vorla] CanRequestAds = False"}));
  EXPECT_EQ(w.Calls("consent", "CanRequestAds").size(), 2u);
}

TEST(AdsConsentController, OverlappingRunsEachEndWithTheirOwnCallback) {
  AdsWorld w(NO_COMPONENT);
  ConsentScript s = Script(ConsentStatus::Required);  // both runs go through the form
  w.consent->SetScript(s);
  Outcome first, second;
  AdsConsentController::ConsentData(first.Callback());
  AdsConsentController::ConsentData(second.Callback());
  for (int i = 0; i < 5; ++i) w.world.Step();
  EXPECT_EQ(first.Calls(), 1);
  EXPECT_EQ(second.Calls(), 1);
  // Holds only when the two completions come on different threads. Inline delivery would run both
  // callbacks on this thread and fail here.
  EXPECT_NE(first.thread, second.thread);
  EXPECT_EQ(w.Count("[Vorla] ConsentData start"), 2u);
  EXPECT_EQ(w.Count("[Vorla] Loading consent form"), 2u);
}

TEST(AdsConsentController, RunWithoutCallbackLogsTheSameAndEndsSilently) {
  AdsWorld w(NO_COMPONENT);
  ConsentScript s = Script(ConsentStatus::Required);
  s.delivery = ConsentScript::Delivery::Worker;
  w.consent->SetScript(s);
  AdsConsentController::ConsentData(nullptr);
  for (int i = 0; i < 5; ++i) w.world.Step();
  // The same six lines as the FormAccepted case, which ends with the form accepted.
  EXPECT_EQ(w.Lines().size(), 6u);
  EXPECT_EQ(w.Lines().back(), "[Vorla] CanRequestAds after form = True");
}

// The controller has no timeout of its own: 30 seconds of game time pass without a callback. A
// hanging update stops the flow before the form line, a hanging form just after it.
TEST(AdsConsentController, ServiceThatNeverCompletesNeverCallsBack) {
  for (auto hang : {ConsentScript::Hang::Update, ConsentScript::Hang::Form}) {
    AdsWorld w(NO_COMPONENT);
    ConsentScript s = Script(ConsentStatus::Required);
    s.delivery = ConsentScript::Delivery::Worker;
    s.neverCompletes = hang;
    w.consent->SetScript(s);
    Outcome outcome;
    AdsConsentController::ConsentData(outcome.Callback());
    w.RunSeconds(30.0);
    EXPECT_EQ(outcome.Calls(), 0);
    EXPECT_EQ(w.Count("[Vorla] Loading consent form"), hang == ConsentScript::Hang::Form ? 1u : 0u);
  }
}

TEST(AdsConsentController, ResetConsentLogsAndAsksForTheReset) {
  AdsWorld w(NO_COMPONENT);
  AdsConsentController::ResetConsent();
  AdsConsentController::ResetConsent();  // nothing stored any more: asked all the same
  // Compared before CanRequestAds is called below, because that call logs a line too.
  EXPECT_THAT(w.Lines(), ElementsAreArray({"[Vorla] ResetConsent called", "[Vorla] ResetConsent called"}));
  EXPECT_EQ(w.Calls("consent", "Reset").size(), 2u);
  // The world starts with a script that allows ads, so False here shows that the reset took
  // effect.
  EXPECT_FALSE(AdsConsentController::CanRequestAds());
}

}  // namespace
