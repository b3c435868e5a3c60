/*
 * Drives the simulated consent service through scripts that fix its status, answers, errors,
 * delays and delivery thread. A test sets a script, makes a request with a completion callback,
 * steps the world and looks at what the callback stored. Completions come either on worker threads
 * once their delay has passed or inline within the request. The last tests go through scene
 * settings instead, checking how they turn into a script and which ones are refused.
 */
#include "services/sim/SimConsentService.h"
#include "services/sim/SimWorkers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <mutex>
#include <set>
#include <thread>

#include "engine/Registry.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"
#include "ServiceSettingsTestSupport.h"

namespace {

using services::ConsentScript;
using services::ConsentStatus;

// What a callback saw when it ran: the world's frame, the error message if there was one, and the
// thread it ran on.
struct Completion {
  int frame = -1;
  std::optional<std::string> error;
  std::thread::id thread;
};

class SimConsent : public ::testing::Test {
 protected:
  // Installing puts the service into the world and gives back a reference to it, so the world has
  // to be declared first.
  SimConsent() : consent(services::SimConsentService::Install(world)) {}

  // The callback writes through a reference, so the optional must outlive the request. It stays
  // empty until the completion arrives, which lets a test check arrival and content with one
  // variable.
  services::ConsentCompletion Into(std::optional<Completion>& out) {
    return [this, &out](const std::optional<services::ConsentError>& e) {
      out = Completion{world.Frame(), e ? std::optional(e->message) : std::nullopt, std::this_thread::get_id()};
    };
  }

  engine::World world;
  services::SimConsentService& consent;
};

TEST_F(SimConsent, WorkerCompletionsArriveOnAnotherThreadAfterTheScriptedFrames) {
  ConsentScript s;
  // Three frames and no seconds.
  s.delay = {3, 0.0};
  consent.SetScript(s);
  // Starting at frame 2 shows that the delay counts from the request: 2 + 3 gives the completion
  // at frame 5, not 3.
  world.Run(2);
  std::optional<Completion> done;
  consent.RequestConsentInfoUpdate({}, Into(done));
  world.Run(2);
  EXPECT_FALSE(done);
  world.Step();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->frame, 5);
  EXPECT_NE(done->thread, std::this_thread::get_id());
  EXPECT_EQ(consent.PendingCompletions(), 0u);
}

// Many completions due in one frame share a few worker threads instead of one thread each.
TEST_F(SimConsent, CompletionsDueAtOnceShareABoundedSetOfWorkers) {
  constexpr int UPDATES = 1000;
  // Guards the set and the counter, which callbacks on several threads change.
  std::mutex mutex;
  std::set<std::thread::id> threads;
  int completed = 0;
  for (int i = 0; i < UPDATES; ++i)
    consent.RequestConsentInfoUpdate({}, [&](const std::optional<services::ConsentError>&) {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++completed;
    });
  world.Run(2);
  // Read without the lock, so the test relies on every callback having ended by the time the run
  // returns.
  EXPECT_EQ(completed, UPDATES);
  EXPECT_LE(threads.size(), services::SimWorkers::MAX_THREADS);
  EXPECT_FALSE(threads.count(std::this_thread::get_id()));
  EXPECT_EQ(consent.PendingCompletions(), 0u);
}

TEST_F(SimConsent, SecondsOfDelayAreGameTime) {
  ConsentScript s;
  s.delay = {0, 1.0};
  consent.SetScript(s);
  // Each frame now adds 1/30 s of game time, so 29 frames fall just short of the one second asked
  // for.
  world.GetTime().timeScale = 2.0f;
  std::optional<Completion> done;
  consent.RequestConsentInfoUpdate({}, Into(done));
  world.Run(29);
  EXPECT_FALSE(done);
  world.Run(1);  // 30 frames of 1/60 s at scale 2: one second of game time
  EXPECT_TRUE(done);
}

TEST_F(SimConsent, InlineCompletesWithinTheCall) {
  ConsentScript s;
  s.delivery = ConsentScript::Delivery::Inline;
  s.updateError = "offline";
  consent.SetScript(s);
  std::optional<Completion> done;
  consent.RequestConsentInfoUpdate({}, Into(done));
  // The world has not been stepped, so the callback can have run nowhere but inside the request.
  ASSERT_TRUE(done);
  EXPECT_EQ(done->error, "offline");
  EXPECT_EQ(done->thread, std::this_thread::get_id());
}

TEST_F(SimConsent, TheFormAppliesTheAnswerWhenItCloses) {
  struct Case {
    ConsentStatus status;
    ConsentScript::Answer answer;
    // When set, this decides whether ads may be requested afterwards, whatever the answer; when
    // empty, the answer decides.
    std::optional<bool> afterForm;
    ConsentStatus statusAfter;
    bool canRequestAfter;
  };
  using A = ConsentScript::Answer;
  // An accepted form with the override set to false ends with ads refused. With an undetermined
  // status no form appears and the status stays, yet an override of true still takes effect.
  const Case cases[] = {
      {ConsentStatus::Required, A::Accept, std::nullopt, ConsentStatus::Obtained, true},
      {ConsentStatus::Required, A::Decline, std::nullopt, ConsentStatus::Obtained, false},
      {ConsentStatus::Required, A::Accept, false, ConsentStatus::Obtained, false},
      {ConsentStatus::Undetermined, A::Accept, std::nullopt, ConsentStatus::Undetermined, false},  // no form shown
      {ConsentStatus::Undetermined, A::Accept, true, ConsentStatus::Undetermined, true},
  };
  for (const Case& c : cases) {
    ConsentScript s;
    s.status = c.status;
    s.answer = c.answer;
    s.canRequestAdsAfterForm = c.afterForm;
    // Also sets the current status, which is why each row starts from its own even though the
    // service is shared.
    consent.SetScript(s);
    std::optional<Completion> done;
    consent.LoadAndShowConsentFormIfRequired(Into(done));
    EXPECT_EQ(consent.GetConsentStatus(), c.status);  // nothing changes until the form closes
    world.Step();
    ASSERT_TRUE(done);
    // Having no form to show counts as success, not as an error.
    EXPECT_FALSE(done->error);
    EXPECT_EQ(consent.GetConsentStatus(), c.statusAfter);
    EXPECT_EQ(consent.CanRequestAds(), c.canRequestAfter);
  }
}

TEST_F(SimConsent, ResetClearsWhatIsStoredAndTheNextUpdateDeterminesItAgain) {
  ConsentScript s;
  s.status = ConsentStatus::NotRequired;
  s.delivery = ConsentScript::Delivery::Inline;
  consent.SetScript(s);
  // Clears the stored status but leaves the script in place, so the next update can find the same
  // status again.
  consent.Reset();
  EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::Undetermined);
  EXPECT_FALSE(consent.CanRequestAds());
  // The completion may be null. Inline delivery makes the new status readable right after the
  // call.
  consent.RequestConsentInfoUpdate({}, nullptr);
  EXPECT_EQ(consent.GetConsentStatus(), ConsentStatus::NotRequired);
  EXPECT_TRUE(consent.CanRequestAds());
}

TEST_F(SimConsent, StatusNames) {
  EXPECT_STREQ(services::ConsentStatusName(ConsentStatus::Undetermined), "Undetermined");
  EXPECT_STREQ(services::ConsentStatusName(ConsentStatus::NotRequired), "NotRequired");
  EXPECT_STREQ(services::ConsentStatusName(ConsentStatus::Required), "Required");
  EXPECT_STREQ(services::ConsentStatusName(ConsentStatus::Obtained), "Obtained");
}

TEST_F(SimConsent, ConfiguredFromSceneSettingsThroughTheRegistry) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  const engine::ServiceEntry* entry = registry.FindService("consent");
  ASSERT_NE(entry, nullptr);
  engine::World w;
  // The service has to be in the world before its settings can be applied to it.
  entry->install(w);
  entry->configure(w,
                   nlohmann::json{{"status", "obtained"},
                                  {"canRequestAds", false},
                                  {"answer", "decline"},
                                  {"canRequestAdsAfterForm", true},
                                  {"updateError", nullptr},
                                  {"formError", "form broken"},
                                  {"neverCompletes", "update"},
                                  {"delivery", "inline"},
                                  {"afterFrames", 4},
                                  {"afterSeconds", 0.5}});
  // Each setting must arrive in its own field. A null "updateError" means no error, and the frame
  // and second parts of the delay are kept side by side.
  ConsentScript s = w.Get<services::SimConsentService>().Script();
  EXPECT_EQ(s.status, ConsentStatus::Obtained);
  EXPECT_EQ(s.canRequestAds, false);
  EXPECT_EQ(s.answer, ConsentScript::Answer::Decline);
  EXPECT_EQ(s.canRequestAdsAfterForm, true);
  EXPECT_FALSE(s.updateError);
  EXPECT_EQ(s.formError, "form broken");
  EXPECT_EQ(s.neverCompletes, ConsentScript::Hang::Update);
  EXPECT_EQ(s.delivery, ConsentScript::Delivery::Inline);
  EXPECT_EQ(s.delay.frames, 4);
  EXPECT_EQ(s.delay.seconds, 0.5);
  // An explicit false wins over the obtained status, and the value meant for after the form has no
  // effect yet. The lookup by interface must find the service installed above.
  EXPECT_FALSE(w.Get<services::IConsentService>().CanRequestAds());
}

TEST(SimConsentSettings, BadSettingsRefuseTheSceneNamingFileServiceAndSetting) {
  // Each pair holds the settings and a piece of the expected message. Apart from the first, which
  // is not an object at all, the message must name the full path of the setting at fault,
  // including one whose name is unknown.
  servicetest::ExpectSettingsRefused("consent", {
      {R"([])", "expected an object"},
      {R"({"status": "maybe"})", "services.consent.status: "},
      {R"({"answer": true})", "services.consent.answer: "},
      {R"({"delivery": "main"})", "services.consent.delivery: "},
      {R"({"afterFrames": -1})", "services.consent.afterFrames: "},
      {R"({"afterSeconds": "soon"})", "services.consent.afterSeconds: "},
      {R"({"neverCompletes": "both"})", "services.consent.neverCompletes: "},
      {R"({"updateError": 3})", "services.consent.updateError: "},
      {R"({"statuss": "required"})", "services.consent.statuss: "},
  });
}

}  // namespace
