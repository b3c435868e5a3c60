/*
 * Checks web requests against a small HTTP server on the same machine, so no outside network is
 * needed. A request is sent without blocking and makes progress while the World is stepped;
 * StepUntil repeats that until a condition holds. The outcome table separates two kinds of
 * failure, no connection and an HTTP error status. Other tests cover disposal during a running
 * request and misuse of the interface.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/LoopbackHttpServer.h"
#include "engine/WebRequest.h"
#include "engine/World.h"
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
    std::string proxy = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort());
    // The final 1 overwrites a value already present, so the test does not depend on the
    // environment it runs in.
    for (const char* v : VARS) setenv(v, proxy.c_str(), 1);
  }
  ~ProxyInEnvironment() {
    for (const char* v : VARS) unsetenv(v);
  }

 private:
  // Both spellings are set, since programs differ in which of them they read.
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

TEST_P(WebRequestOutcome, FlagsTellConnectionFailureAndHttpErrorStatus) {
  const OutcomeCase& c = GetParam();
  std::optional<LoopbackHttpServer> server;
  if (c.status) server.emplace(*c.status);
  // Without a server the address uses a port where nothing listens, which makes the connection
  // fail at once on the same machine.
  std::string url = server ? server->Url("/") : "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/";
  std::optional<ProxyInEnvironment> proxy;
  if (c.proxyInEnvironment) proxy.emplace();

  engine::World world;
  WebRequest request = WebRequest::Get(world, url);
  engine::WebSendOperation send = request.SendWebRequest();
  EXPECT_FALSE(send.IsDone());  // sending never blocks
  ASSERT_TRUE(StepUntil(world, [&] { return send.IsDone(); }));

  EXPECT_TRUE(request.IsDone());
  EXPECT_EQ(request.ConnectionFailed(), c.connectionFailed);
  // An error status is still an answer: 404 sets HttpError but not ConnectionFailed, and a refused
  // connection does the reverse.
  EXPECT_EQ(request.HttpError(), c.httpError);
  if (c.status) {
    EXPECT_EQ(request.ResponseCode(), *c.status);
    // With the proxy variables set, a request that obeyed them would go to the closed port and
    // leave this count at 0.
    EXPECT_EQ(server->RequestCount(), 1);  // reached the loopback server itself
  } else {
    EXPECT_FALSE(request.Error().empty());
  }
  EXPECT_EQ(WebRequests::Of(world).RunningCount(), 0u);
}

// The flags follow the status: 200 sets neither, while 404 and 500 set httpError only.
INSTANTIATE_TEST_SUITE_P(Cases, WebRequestOutcome,
                         ::testing::Values(OutcomeCase{"Answers200", 200, false, false, false},
                                           OutcomeCase{"Answers404", 404, false, false, true},
                                           OutcomeCase{"Answers500", 500, false, false, true},
                                           OutcomeCase{"Refused", std::nullopt, false, true, false},
                                           OutcomeCase{"ProxyInEnvironmentIsBypassed", 200, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebRequest, DisposingARunningRequestAbortsIt) {
  LoopbackHttpServer server(LoopbackHttpServer::HOLD);
  engine::World world;
  std::optional<WebRequest> request = WebRequest::Get(world, server.Url("/"));
  engine::WebSendOperation send = request->SendWebRequest();
  // Waiting until the server holds the request makes sure that disposal meets one that is really
  // in progress.
  ASSERT_TRUE(StepUntil(world, [&] { return server.HeldCount() == 1; }));
  EXPECT_EQ(WebRequests::Of(world).RunningCount(), 1u);

  request.reset();  // destruction disposes
  EXPECT_EQ(WebRequests::Of(world).RunningCount(), 0u);
  // The server notices the closed connection in its own time, so this waits instead of checking
  // once.
  EXPECT_TRUE(WaitFor([&] { return server.ClosedByClientCount() == 1; }));
  // A later answer reaches nobody.
  server.SetStatus(200);
  world.Run(5);
  // An aborted request never counts as done, so code waiting on the operation is not told of a
  // completion.
  EXPECT_FALSE(send.IsDone());
}

TEST(WebRequest, RefusesAddressesThatAreNotAbsoluteWebAddressesAndASecondSend) {
  engine::World world;
  for (const char* bad : {"example.com", "ftp://127.0.0.1/", "http://", ""})
    EXPECT_THROW(WebRequest::Get(world, bad), std::invalid_argument) << bad;
  // The world is never stepped here, so the first send is still under way when the second is
  // tried.
  WebRequest request = WebRequest::Get(world, "http://127.0.0.1:1/");
  request.SendWebRequest();
  EXPECT_THROW(request.SendWebRequest(), std::logic_error);
  request.Dispose();
  EXPECT_FALSE(request.IsDone());
}

}  // namespace
