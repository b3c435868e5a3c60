/*
 * Loads small scenes with one wrong service setting each and compares the complete refusal text,
 * so a changed word or path in a message fails a case. Each table row supplies the inside of a
 * scene object; the test adds the braces, registers the known types and passes the text to the
 * loader with a made-up file name. Loading must throw a SceneError before a frame has run. A
 * separate test takes the accepted path and reads the address that a loopback server leaves in the
 * world's settings.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GameTypes.h"
#include "engine/World.h"
#include "scene/PlatformTypes.h"
#include "scene/SceneLoader.h"

namespace {

// One rule for every service: the loader names the file and "services.<key>" (or the timeline
// entry and "settings"), then the setting's path within the service's settings, then the problem.
struct BadSettingsCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Written without the outer braces, which the test adds. A row can thus hold either "services"
  // or "timeline".
  const char* scene;    // the scene's "services" and "timeline" entries, as JSON text
  const char* message;  // the whole refusal
};

class ServiceSettingsRefused : public ::testing::TestWithParam<BadSettingsCase> {};

TEST_P(ServiceSettingsRefused, BeforeTheFirstFrameNamingTheService) {
  const BadSettingsCase& c = GetParam();
  // The types must be registered before the load, because the loader looks up services and
  // components in this registry. Registry and world are new for each case, so no setting carries
  // over.
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  RegisterGameTypes(registry);
  engine::World world;
  std::string text = std::string("{") + c.scene + "}";
  try {
    // The scene comes from `text`; "bad.json" is just the name that the messages must start with.
    scene::LoadSceneText(world, registry, text, "bad.json");
    FAIL() << "accepted";
  } catch (const scene::SceneError& e) {
    // The conversion to std::string makes this a comparison of contents. Two char pointers would
    // be compared by address.
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

// Several rows sit right at a limit: 0 calls where at least 1 is needed, status 99 below 100, 1441
// minutes where a day has 1440, and 4294967296, one above the largest 32-bit value. Indices in the
// paths count from zero, so `loads[1]` is the second outcome and `fetch[1]` the second queued one.
// The last row comes from the timeline and therefore starts with the entry instead of "services".
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceSettingsRefused,
    ::testing::Values(
        BadSettingsCase{"UnknownNotificationSetting", R"("services": {"notifications": {"sendErrors": "x"}})",
                        "bad.json: services.notifications.sendErrors: unknown setting"},
        BadSettingsCase{"ErrorTimesNotPositive",
                        R"("services": {"notifications": {"sendError": {"message": "x", "times": 0}}})",
                        "bad.json: services.notifications.sendError.times: must be a whole number of calls above 0"},
        BadSettingsCase{"ErrorWithoutMessage", R"("services": {"notifications": {"registerError": 3}})",
                        "bad.json: services.notifications.registerError: must be a message or {\"message\": text, "
                        "\"times\": n}"},
        BadSettingsCase{"ProbeAddressNotText", R"("services": {"web": {"probeUrl": 7}})",
                        "bad.json: services.web.probeUrl: must be a text"},
        BadSettingsCase{"ProbeAddressAndServer",
                        R"("services": {"web": {"probeUrl": "http://a/", "loopbackServer": {}}})",
                        "bad.json: services.web: give either \"probeUrl\" or \"loopbackServer\", not both"},
        BadSettingsCase{"ServerStatusOutOfRange", R"("services": {"web": {"loopbackServer": {"status": 99}}})",
                        "bad.json: services.web.loopbackServer.status: must be an HTTP status (100 to 599), "
                        "\"never\" (or 0), \"close\", or a list of them"},
        BadSettingsCase{"NotAnObject", R"("services": {"haptics": []})", "bad.json: services.haptics: expected an object"},
        BadSettingsCase{"ShareSheetFlag", R"("services": {"shareSheet": {"writeFiles": 1}})",
                        "bad.json: services.shareSheet.writeFiles: must be true or false"},
        BadSettingsCase{"AdsUnitListEntry",
                        R"("services": {"ads": {"units": {"unit-7": {"loads": ["loaded", {"code": 1.5}]}}}})",
                        "bad.json: services.ads.units.unit-7.loads[1].code: must be a whole number within 32 bits"},
        BadSettingsCase{"AdsInit", R"("services": {"ads": {"init": {"afterSeconds": -1}}})",
                        "bad.json: services.ads.init.afterSeconds: must be 0 or more seconds"},
        BadSettingsCase{"ConsentAnswer", R"("services": {"consent": {"answer": "maybe"}})",
                        "bad.json: services.consent.answer: must be \"accept\", \"decline\" or \"close\""},
        BadSettingsCase{"AnalyticsQueuedOutcome", R"("services": {"analytics": {"fetch": [{}, {"after": "soon"}]}})",
                        "bad.json: services.analytics.fetch[1].after: expected \"now\", \"never\", {\"frames\": n} "
                        "or {\"seconds\": s}"},
        BadSettingsCase{"AnalyticsUnknown", R"("services": {"analytics": {"latncy": "now"}})",
                        "bad.json: services.analytics.latncy: unknown setting"},
        BadSettingsCase{"ClockOffset", R"("services": {"clock": {"localOffsetMinutes": 1441}})",
                        "bad.json: services.clock.localOffsetMinutes: expected whole minutes within a day either way"},
        BadSettingsCase{"StoreEntry", R"("services": {"store": {"entries": {"coins": 4294967296}}})",
                        "bad.json: services.store.entries.coins: an integer entry holds 32 bits"},
        BadSettingsCase{"RenderingQuad", R"("services": {"rendering": {"quads": [{"rect": [0, 0, 1], "color": [0, 0, 0]}]}})",
                        "bad.json: services.rendering.quads[0].rect: expected [x, y, width, height] in fractions of the "
                        "screen (0 to 1)"},
        BadSettingsCase{"TimelineChange",
                        R"("timeline": [{"frame": 1, "do": "service", "service": "ads", "settings": {"rewarded": {"shows": []}}}])",
                        "bad.json: timeline[0] (service), settings.rewarded.shows: must be a non-empty array"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceSettings, LoopbackServerPointsTheProbeAtItself) {
  engine::Registry registry;
  scene::RegisterPlatformTypes(registry);
  engine::World world;
  // No frame is run, so the server's address must be in the world's settings by the time the load
  // returns.
  scene::LoadSceneText(world, registry,
                       R"({"services": {"web": {"loopbackServer": {"status": 404}}}})",
                       "ok.json");
  // rfind with position 0 can match only at the start, so a result of 0 means the address begins
  // with this text. The port after the colon is left out of the comparison.
  EXPECT_EQ(world.Setting("probeUrl").rfind("http://127.0.0.1:", 0), 0u) << world.Setting("probeUrl");
}

}  // namespace
