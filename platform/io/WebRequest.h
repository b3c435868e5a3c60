// Web requests: non-blocking GET requests carried out by a transport that the frame loop polls
// once per frame (libcurl's multi interface by default; tests may install their own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class World;

// How a request ended.
struct WebOutcome {
  bool connectionFailed = false;  // no HTTP answer: refused, unresolved, reset, ...
  long status = 0;                // HTTP status when an answer arrived
  std::string error;              // the transport's message when the connection failed
};

// Carries out requests. Never blocks; every call is made on the main thread.
class IWebTransport {
 public:
  using Id = uint64_t;
  virtual ~IWebTransport() = default;
  // Starts a GET of `url` with no body handler, no upload, no extra headers and no time-out.
  virtual void Start(Id id, const std::string& url) = 0;
  // Stops a transfer still under way; its outcome is never reported.
  virtual void Abort(Id id) = 0;
  // Advances the transfers and appends those that ended since the last poll. While transfers
  // are under way it may wait up to `waitSeconds` of real time for network activity.
  virtual void Poll(std::vector<std::pair<Id, WebOutcome>>& ended, double waitSeconds) = 0;
};

// The host of an absolute http(s) address ("" when there is none), without port or brackets.
std::string UrlHost(const std::string& url);
// Whether the host is this machine by its address: 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackHost(const std::string& host);

// Unencrypted or TLS GETs over libcurl's multi interface. Proxies from the environment are
// ignored, so loopback requests reach their server. With `loopbackOnly` every connection must
// go to a loopback address (after redirects and name resolution); one that would not fails
// with "Could not resolve host: HOST".
std::unique_ptr<IWebTransport> MakeCurlTransport(bool loopbackOnly = false);

class WebRequests;

// A server on this machine that answers in step with the frames (a loopback server scripted in
// frames). A poll it is given to goes on until the requests addressed to it have settled.
class IFrameSyncedServer {
 public:
  // Whether each of the requests under way addressed to this server has reached it and is either
  // held there or answered and its answer read by `requests`.
  virtual bool Settled(const WebRequests& requests) = 0;

 protected:
  ~IFrameSyncedServer() = default;
};

// What a request and its send operation share; updated by the per-frame poll.
struct WebRequestState {
  std::string url;
  uint64_t id = 0;
  bool sent = false;
  bool done = false;
  bool disposed = false;
  WebOutcome outcome;
};

// The send operation of a request: tells whether it is done.
class WebSendOperation {
 public:
  bool IsDone() const { return state_->done; }

 private:
  friend class WebRequest;
  explicit WebSendOperation(std::shared_ptr<const WebRequestState> state) : state_(std::move(state)) {}
  std::shared_ptr<const WebRequestState> state_;
};

// One GET request. Disposing of it (or destroying it) aborts it when it is still running.
class WebRequest {
 public:
  // Raises std::invalid_argument for an address that is not an absolute http(s) address.
  static WebRequest Get(World& world, std::string url);

  WebRequest(WebRequest&& other) noexcept = default;
  WebRequest& operator=(WebRequest&& other) noexcept;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  ~WebRequest() { Dispose(); }

  // Starts the request; returns at once. Raises std::logic_error when sent twice or disposed.
  WebSendOperation SendWebRequest();
  bool IsDone() const { return state_ && state_->done; }
  // Ended without an HTTP answer.
  bool ConnectionFailed() const { return IsDone() && state_->outcome.connectionFailed; }
  // Ended with an HTTP error status (400 or above).
  bool HttpError() const { return IsDone() && !state_->outcome.connectionFailed && state_->outcome.status >= 400; }
  long ResponseCode() const { return IsDone() ? state_->outcome.status : 0; }
  std::string Error() const { return IsDone() ? state_->outcome.error : std::string(); }
  std::string Url() const { return state_ ? state_->url : std::string(); }
  void Dispose();

 private:
  WebRequest(std::weak_ptr<WebRequests> owner, std::shared_ptr<WebRequestState> state)
      : owner_(std::move(owner)), state_(std::move(state)) {}
  std::weak_ptr<WebRequests> owner_;
  std::shared_ptr<WebRequestState> state_;
};

// The world's web requests: the transport and the requests under way, polled once per frame.
class WebRequests : public std::enable_shared_from_this<WebRequests> {
 public:
  explicit WebRequests(std::unique_ptr<IWebTransport> transport) : transport_(std::move(transport)) {}
  // The world's piece, installed with the libcurl transport on first use. Unless the world's host
  // setting "network" is "allow", it is offline beyond this machine.
  static WebRequests& Of(World& world);
  // Installs a piece with `transport` (replacing any earlier one) and its per-frame poll.
  static WebRequests& Install(World& world, std::unique_ptr<IWebTransport> transport);

  // Once per frame. While requests run, an unpaced world's poll waits for network activity up
  // to one frame's length of real time: simulated frames would otherwise outrun any real
  // transfer, and a 5-second limit in game time would pass in a few milliseconds.
  // Given a server by SettleNextPoll, it then goes on waiting until that server's requests have
  // settled, however long that takes in real time on a loaded machine (within SETTLE_LIMIT_SECONDS),
  // so that the frame in which such a request arrives and its answer is read depends on the
  // frames alone.
  void Poll(double waitSeconds = 0.0);
  size_t RunningCount() const { return running_.size(); }
  // Requests under way whose address is `base` or lies below it ("http://127.0.0.1:8080" covers
  // ".../probe" and "...?q", not ":80801").
  size_t RunningTo(const std::string& base) const;
  // For the next poll only (so that a server gone since cannot be asked).
  void SettleNextPoll(IFrameSyncedServer* server) { settle_ = server; }
  static constexpr double SETTLE_LIMIT_SECONDS = 10.0;
  // Real time a poll may wait: negative (the default) follows the world as above.
  void SetFrameWait(double seconds) { frameWait_ = seconds; }

  // Offline, a request to anything but a loopback address never reaches the transport: it ends
  // at the next poll as it would on a machine without a connection.
  void SetOffline(bool offline) { offline_ = offline; }
  // Requests answered so because they would have left the machine, and the first one's address.
  size_t KeptOffline() const { return keptOffline_; }
  const std::string& FirstKeptOffline() const { return firstKeptOffline_; }

 private:
  friend class WebRequest;
  void Start(const std::shared_ptr<WebRequestState>& state);
  void Abort(WebRequestState& state);
  void TakeEnded();

  std::unique_ptr<IWebTransport> transport_;
  std::unordered_map<uint64_t, std::shared_ptr<WebRequestState>> running_;
  std::vector<std::pair<uint64_t, WebOutcome>> ended_;
  std::vector<std::pair<uint64_t, WebOutcome>> offlineEnded_;  // for the next poll
  bool offline_ = false;
  size_t keptOffline_ = 0;
  std::string firstKeptOffline_;
  uint64_t nextId_ = 1;
  double frameWait_ = -1.0;
  IFrameSyncedServer* settle_ = nullptr;
};

}  // namespace engine
