#include "NetworkCheck.h"

#include "BuildSettings.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "fsm/FsmBinding.h"
#include "io/WebRequest.h"

namespace {

constexpr float TIME_LIMIT_SECONDS = 5.0f;

// The build's probe address, unless the host points the probe elsewhere (a loopback server).
std::string ProbeUrl(const engine::World& world) { return world.Setting("probeUrl", build_settings::PROBE_URL); }

}  // namespace

void NetworkCheck::OnEnter() { StartCoroutine(CheckForInternet()); }

engine::Routine NetworkCheck::CheckForInternet() {
  engine::World& world = GetWorld();
  float startTime = static_cast<float>(world.GetTime().time);
  bool internetChecked = false;

  // Disposed on every way out of the routine (an error, or the routine destroyed while it
  // waits), which aborts a request still running.
  engine::WebRequest webRequest = engine::WebRequest::Get(world, ProbeUrl(world));
  engine::WebSendOperation asyncOperation = webRequest.SendWebRequest();

  while (!asyncOperation.IsDone()) {
    float elapsed = static_cast<float>(world.GetTime().time) - startTime;
    if (elapsed >= TIME_LIMIT_SECONDS) break;
    co_await engine::NextFrame{};
  }

  if (webRequest.IsDone() && !webRequest.ConnectionFailed() && !webRequest.HttpError()) internetChecked = true;
  webRequest.Dispose();

  if (internetChecked) {
    engine::Debug::Log("Подключение к интернету есть.");
    SendEvent(internetIsOn);
  } else {
    engine::Debug::Log("Подключение к интернету отсутствует или проверка заняла более 5 секунд.");
    SendEvent(internetIsOff);
  }
  Finish();
}

void NetworkCheck::Bind(engine::TypeBuilder<NetworkCheck>& b) {
  b.Summary("Probes the internet with one web request, waiting at most 5 seconds of game time, and sends "
            "internetIsOn or internetIsOff.")
      .Field("internetIsOn", &NetworkCheck::internetIsOn)
      .Field("internetIsOff", &NetworkCheck::internetIsOff);
}
