/*
 * Exercises web requests from sending to their outcome, against loopback servers or a recording
 * transport. A request belongs to a World: SendWebRequest returns at once, and the result shows up
 * on the request and its send operation as the world is stepped. WebRequests::Of(world) keeps the
 * shared counts of running requests and of those held back because the world is offline. Tests
 * that need a real exchange step the world until a condition holds, while the offline table swaps
 * in its own transport before creating the request.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/World.h"
#include "io/LoopbackHttpServer.h"
#include "io/WebRequest.h"
#include "support/StepUntil.h"

namespace {

using engine::LoopbackHttpServer;
using engine::WebRequest;
using engine::WebRequests;
using test_support::StepUntil;
using test_support::WaitFor;

// Points every proxy variable of the environment at a port where nothing listens.
class ProxyInEnvironment {
 public:
  ProxyInEnvironment() {
    // With a closed port as proxy, a request that obeyed these variables would fail to connect, so
    // a normal answer proves that they were ignored.
    std::string proxy = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort());
    for (const char* v : VARS) setenv(v, proxy.c_str(), 1);
  }
  ~ProxyInEnvironment() {
    for (const char* v : VARS) unsetenv(v);
  }

 private:
  // Both spellings are set because HTTP libraries differ in which one they read.
  static constexpr const char* VARS[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
};

struct OutcomeCase {
  const char* name;
  std::optional<int> status;  // none: nothing listens on the port
  bool proxyInEnvironment;
  bool connectionFailed;
  bool httpError;
};

class WebRequestOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// The two flags are separate: a 404 or 500 is a completed exchange, so HttpError is true and
// ConnectionFailed false, while a refused connection sets them the other way round and leaves an
// error text.
TEST_P(WebRequestOutcome, FlagsTellConnectionFailureAndHttpErrorStatus) {
  const OutcomeCase& c = GetParam();
  std::optional<LoopbackHttpServer> server;
  if (c.status) server.emplace(*c.status);
  std::string url = server ? server->Url("/") : "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/";
  // Declared before the world and the request, so the variables stay set until both are destroyed.
  std::optional<ProxyInEnvironment> proxy;
  if (c.proxyInEnvironment) proxy.emplace();

  engine::World world;
  WebRequest request = WebRequest::Get(world, url);
  engine::WebSendOperation send = request.SendWebRequest();
  EXPECT_FALSE(send.IsDone());  // sending never blocks
  ASSERT_TRUE(StepUntil(world, [&] { return send.IsDone(); }));

  EXPECT_TRUE(request.IsDone());
  EXPECT_EQ(request.ConnectionFailed(), c.connectionFailed);
  EXPECT_EQ(request.HttpError(), c.httpError);
  if (c.status) {
    EXPECT_EQ(request.ResponseCode(), *c.status);
    EXPECT_EQ(server->RequestCount(), 1);  // reached the loopback server itself
  } else {
    EXPECT_FALSE(request.Error().empty());
  }
  // A finished request leaves the running set even though the request object still exists.
  EXPECT_EQ(WebRequests::Of(world).RunningCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WebRequestOutcome,
                         ::testing::Values(OutcomeCase{"Answers200", 200, false, false, false},
                                           OutcomeCase{"Answers404", 404, false, false, true},
                                           OutcomeCase{"Answers500", 500, false, false, true},
                                           OutcomeCase{"Refused", std::nullopt, false, true, false},
                                           OutcomeCase{"ProxyInEnvironmentIsBypassed", 200, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebRequest, DisposingARunningRequestAbortsIt) {
  // HOLD makes the server keep the request unanswered, so it stays in flight until the client ends
  // it.
  LoopbackHttpServer server(LoopbackHttpServer::HOLD);
  engine::World world;
  // Held in an optional so the test can destroy it early while the send operation lives on.
  std::optional<WebRequest> request = WebRequest::Get(world, server.Url("/"));
  engine::WebSendOperation send = request->SendWebRequest();
  // Waits until the server has the request; otherwise there might be no open connection for the
  // abort to close.
  ASSERT_TRUE(StepUntil(world, [&] { return server.HeldCount() == 1; }));
  EXPECT_EQ(WebRequests::Of(world).RunningCount(), 1u);

  request.reset();  // destruction disposes
  EXPECT_EQ(WebRequests::Of(world).RunningCount(), 0u);
  // The world is not stepped here, so the connection has to close as a result of the disposal
  // alone.
  EXPECT_TRUE(WaitFor([&] { return server.ClosedByClientCount() == 1; }));
  // A later answer reaches nobody.
  server.SetStatus(200);
  world.Run(5);
  EXPECT_FALSE(send.IsDone());
}

TEST(WebRequest, RefusesAddressesThatAreNotAbsoluteWebAddressesAndASecondSend) {
  engine::World world;
  // Get itself refuses these, before anything is sent: a missing scheme, a scheme other than http
  // or https, a missing host.
  for (const char* bad : {"example.com", "ftp://127.0.0.1/", "http://", ""})
    EXPECT_THROW(WebRequest::Get(world, bad), std::invalid_argument) << bad;
  // Nothing needs to listen on this port, as the world is not stepped and no outcome is awaited.
  WebRequest request = WebRequest::Get(world, "http://127.0.0.1:1/");
  request.SendWebRequest();
  EXPECT_THROW(request.SendWebRequest(), std::logic_error);
  request.Dispose();
  EXPECT_FALSE(request.IsDone());
}

// Records what reaches it; ends nothing by itself.
class RecordingTransport : public engine::IWebTransport {
 public:
  // The list belongs to the test, because the transport is handed over to the world's WebRequests
  // and the test keeps no pointer to it.
  explicit RecordingTransport(std::vector<std::string>& started) : started_(started) {}
  void Start(Id, const std::string& url) override { started_.push_back(url); }
  void Abort(Id) override {}
  // Adds no outcome, so a request that was let through stays unfinished; that is how the test
  // tells it from one kept back.
  void Poll(std::vector<std::pair<Id, engine::WebOutcome>>&, double) override {}

 private:
  std::vector<std::string>& started_;
};

struct OfflineCase {
  const char* url;
  const char* keptAsHost;  // null: a loopback address, handed to the transport
};

class WebRequestOffline : public ::testing::TestWithParam<OfflineCase> {};

TEST_P(WebRequestOffline, OnlyLoopbackAddressesReachTheTransport) {
  const OfflineCase& c = GetParam();
  engine::World world;
  std::vector<std::string> started;
  WebRequests::Install(world, std::make_unique<RecordingTransport>(started)).SetOffline(true);
  WebRequest request = WebRequest::Get(world, c.url);
  engine::WebSendOperation send = request.SendWebRequest();
  // Even a request that is kept back does not finish inside the send call; its failure arrives
  // with the next step.
  EXPECT_FALSE(send.IsDone());
  world.Run(1);
  if (!c.keptAsHost) {
    EXPECT_EQ(started, std::vector<std::string>{c.url});
    EXPECT_FALSE(send.IsDone());
    EXPECT_EQ(WebRequests::Of(world).KeptOffline(), 0u);
    return;
  }
  EXPECT_TRUE(started.empty());
  ASSERT_TRUE(send.IsDone());
  EXPECT_TRUE(request.ConnectionFailed());
  EXPECT_EQ(request.Error(), std::string("Could not resolve host: ") + c.keptAsHost);
  EXPECT_EQ(WebRequests::Of(world).KeptOffline(), 1u);
  EXPECT_EQ(WebRequests::Of(world).FirstKeptOffline(), c.url);
}

INSTANTIATE_TEST_SUITE_P(Urls, WebRequestOffline,
                         ::testing::Values(OfflineCase{"http://127.0.0.1:8080/a", nullptr},
                                           OfflineCase{"http://127.4.0.9/", nullptr},
                                           OfflineCase{"https://LOCALHOST/", nullptr},
                                           OfflineCase{"http://[::1]:80/", nullptr},
                                           OfflineCase{"http://user:pw@127.0.0.1/", nullptr},
                                           OfflineCase{"https://example.com/probe", "example.com"},
                                           OfflineCase{"http://127.0.0.1@example.com/", "example.com"},
                                           OfflineCase{"http://127.0.0.1.example.com:80/", "127.0.0.1.example.com"},
                                           OfflineCase{"http://127.0.0.256/", "127.0.0.256"},
                                           OfflineCase{"http://0.0.0.0:1/", "0.0.0.0"},
                                           OfflineCase{"http://[::ffff:8.8.8.8]/", "::ffff:8.8.8.8"}));

// An offline world's requests are checked at every connection: a loopback server that
// redirects elsewhere does not take them off this machine, one that redirects to another
// loopback server does.
TEST(WebRequest, AnOfflineRequestFollowsRedirectsOnlyWithinThisMachine) {
  // Answers 204 where the first server answers 302, so the response code tells which of them had
  // the last word.
  LoopbackHttpServer target(204);
  struct Case {
    std::string location;
    const char* keptAsHost;  // null: followed to `target`
  };
  for (const Case& c : {Case{target.Url("/next"), nullptr}, Case{"http://192.0.2.1:9/away", "192.0.2.1"}}) {
    SCOPED_TRACE(c.location);
    LoopbackHttpServer server(302);
    server.SetLocation(c.location);
    // The target serves the whole loop, so its count is compared with the value before this case.
    int reachedBefore = target.RequestCount();
    engine::World world;
    WebRequest request = WebRequest::Get(world, server.Url("/"));
    engine::WebSendOperation send = request.SendWebRequest();
    ASSERT_TRUE(StepUntil(world, [&] { return send.IsDone(); }));
    // The first hop is loopback and goes through in both cases; it is the redirect's destination
    // that decides the outcome.
    EXPECT_EQ(server.RequestCount(), 1);
    if (!c.keptAsHost) {
      EXPECT_FALSE(request.ConnectionFailed());
      EXPECT_EQ(request.ResponseCode(), 204);
      EXPECT_EQ(target.RequestCount(), reachedBefore + 1);
      continue;
    }
    EXPECT_TRUE(request.ConnectionFailed());
    EXPECT_EQ(request.Error(), std::string("Could not resolve host: ") + c.keptAsHost);
  }
}

TEST(WebRequest, AWorldIsOfflineUnlessItsHostAllowsTheNetwork) {
  engine::World offline, online;
  online.SetSetting("network", "allow");
  WebRequest kept = WebRequest::Get(offline, "http://example.com/");
  kept.SendWebRequest();
  // Counted during the send itself, without a step of the world.
  EXPECT_EQ(WebRequests::Of(offline).KeptOffline(), 1u);
  // A request that is let out: aborted before the transport's first poll, so nothing leaves.
  WebRequest let = WebRequest::Get(online, "http://example.com/");
  let.SendWebRequest();
  let.Dispose();
  EXPECT_EQ(WebRequests::Of(online).KeptOffline(), 0u);
}

}  // namespace
