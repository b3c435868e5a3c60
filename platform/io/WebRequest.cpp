/*
 * Carries HTTP GETs from a request object to its outcome without holding up the frame loop.
 * WebRequest creates a shared state, and sending it has WebRequests give it an id and pass it to
 * the transport, or queue a ready-made failure when the host is off limits. The hook installed
 * with the world then calls Poll, which gathers ended transfers from the queue and the transport,
 * and TakeEnded writes each outcome into the shared state that the caller's handles read. Ids tie
 * the layers together: the transport knows nothing of states, and an id no longer listed as
 * running is skipped.
 */
#include "WebRequest.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <curl/curl.h>

#include "engine/World.h"

namespace engine {

// ---------------------------------------------------------------- libcurl transport

namespace {

// Reports every byte as taken, since libcurl ends a transfer with a write error when the count
// returned differs from the count given.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// Whether a peer address is on this machine: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6.
bool IsLoopbackPeer(const sockaddr* addr) {
  if (addr->sa_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr) >> 24) == 127;
  if (addr->sa_family != AF_INET6) return false;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
  return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

// Drives one easy handle per request on a shared multi handle. Nothing moves between calls to
// Poll: Start merely queues a transfer.
class CurlTransport : public IWebTransport {
 public:
  explicit CurlTransport(bool loopbackOnly) : loopbackOnly_(loopbackOnly) {
    // Shared by all instances, so libcurl's global set-up runs once per process however many
    // transports are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("web requests: cannot create a libcurl multi handle");
  }
  ~CurlTransport() override {
    for (auto& [id, t] : transfers_) Release(*t);
    curl_multi_cleanup(multi_);
  }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  void Start(Id id, const std::string& url) override {
    // On the heap because libcurl keeps pointers to its error buffer and, when loopback only, to
    // the object itself; the address stays the same when ownership passes to the map.
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) throw std::runtime_error("web requests: cannot create a libcurl handle");
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    // No signals from the resolver (the frame loop is not prepared for them), and no proxy
    // taken from the environment: it would divert loopback requests.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // Without a write callback libcurl would print the body to standard output.
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // The id travels in the pointer value itself; Advance casts it back to find the transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<uintptr_t>(id)));
    if (loopbackOnly_) {
      // Checked at each connection, so that neither a redirect nor a name that resolves
      // elsewhere takes the request off this machine.
      curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &OpenLoopbackSocket);
      curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
    }
    // The transfer is not in the map yet and does not free its handle by itself, so a refused
    // handle is cleaned up here.
    if (CURLMcode rc = curl_multi_add_handle(multi_, e); rc != CURLM_OK) {
      curl_easy_cleanup(e);
      throw std::runtime_error(std::string("web requests: ") + curl_multi_strerror(rc));
    }
    t->added = true;
    transfers_[id] = std::move(t);
  }

  void Abort(Id id) override {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    Release(*it->second);
    transfers_.erase(it);
  }

  // Makes at least one pass when transfers exist, then goes on until the time is spent or none is
  // left, even if some have ended meanwhile. With a wait of 0 the single pass is all; a remainder
  // below one millisecond counts as spent.
  void Poll(std::vector<std::pair<Id, WebOutcome>>& ended, double waitSeconds) override {
    if (transfers_.empty()) return;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(waitSeconds));
    Advance(ended);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (transfers_.empty() || left.count() <= 0) return;
      curl_multi_poll(multi_, nullptr, 0, static_cast<int>(left.count()), nullptr);
      Advance(ended);
    }
  }

 private:
  void Advance(std::vector<std::pair<Id, WebOutcome>>& ended) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    // Removing a handle from the multi handle invalidates its message, so result, address and
    // status are read before Release.
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      auto id = static_cast<Id>(reinterpret_cast<uintptr_t>(priv));
      auto it = transfers_.find(id);
      if (it == transfers_.end()) continue;
      WebOutcome outcome;
      // An HTTP error is still a completed transfer: a 404 arrives as CURLE_OK with status 404 and
      // is no connection failure.
      if (msg->data.result != CURLE_OK) {
        outcome.connectionFailed = true;
        if (it->second->keptOffline) {
          // As a request kept in before it starts: what libcurl reports without a name server.
          char* where = nullptr;
          // After redirects this is the last address tried, so the error names the host that was
          // refused and not the one first asked for.
          curl_easy_getinfo(msg->easy_handle, CURLINFO_EFFECTIVE_URL, &where);
          outcome.error = "Could not resolve host: " + UrlHost(where ? where : "");
        } else {
          // libcurl may leave the buffer empty; the general text for the code then stands in.
          outcome.error = it->second->errorBuffer[0] ? it->second->errorBuffer : curl_easy_strerror(msg->data.result);
        }
      } else {
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &outcome.status);
      }
      Release(*it->second);
      transfers_.erase(it);
      ended.emplace_back(id, std::move(outcome));
    }
  }

  struct Transfer {
    CURL* easy = nullptr;
    bool added = false;
    bool keptOffline = false;  // a connection beyond this machine was refused
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  // Returning CURL_SOCKET_BAD makes libcurl give up this connection attempt. The flag is consulted
  // just when the whole transfer fails, so a refused address followed by a working loopback one
  // does no harm.
  static curl_socket_t OpenLoopbackSocket(void* data, curlsocktype purpose, curl_sockaddr* addr) {
    if (purpose != CURLSOCKTYPE_IPCXN || !IsLoopbackPeer(&addr->addr)) {
      static_cast<Transfer*>(data)->keptOffline = true;
      return CURL_SOCKET_BAD;
    }
    return socket(addr->family, addr->socktype, addr->protocol);
  }
  // A handle leaves the multi handle before it is cleaned up.
  void Release(Transfer& t) {
    if (t.added) curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.added = false;
    t.easy = nullptr;
  }

  bool loopbackOnly_;
  CURLM* multi_ = nullptr;
  std::unordered_map<Id, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace

std::unique_ptr<IWebTransport> MakeCurlTransport(bool loopbackOnly) {
  return std::make_unique<CurlTransport>(loopbackOnly);
}

// ---------------------------------------------------------------- the world's requests

std::string UrlHost(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool IsLoopbackHost(const std::string& host) {
  std::string h;
  for (char c : host) h += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (h == "localhost" || h == "::1") return true;
  // 127.a.b.c, each part a number from 0 to 255
  if (h.rfind("127.", 0) != 0) return false;
  int parts = 0;
  size_t i = 0;
  // Runs up to and including the end of the text, so "127.0.0.1." yields an empty last part and is
  // refused. "127.1" has two parts and fails the final count.
  while (i <= h.size()) {
    size_t dot = h.find('.', i);
    std::string part = h.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    // The limit of three digits is tested before std::stoi, which therefore cannot overflow.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    if (dot == std::string::npos) break;
    i = dot + 1;
  }
  return parts == 4;
}

WebRequests& WebRequests::Of(World& world) {
  if (WebRequests* w = world.Find<WebRequests>()) return *w;
  // Applied twice: the piece turns requests away by host name before they start, and the transport
  // checks the address of each connection, which also covers redirects.
  bool offline = world.Setting("network") != "allow";
  WebRequests& w = Install(world, MakeCurlTransport(offline));
  w.SetOffline(offline);
  return w;
}

WebRequests& WebRequests::Install(World& world, std::unique_ptr<IWebTransport> transport) {
  // Must be owned by a shared_ptr, as requests take a weak reference through weak_from_this.
  auto piece = std::make_shared<WebRequests>(std::move(transport));
  // Weak: a piece installed later replaces this one, and the hook then does nothing.
  world.AddPollHook([weak = std::weak_ptr<WebRequests>(piece), &world] {
    auto p = weak.lock();
    if (!p) return;
    // An explicit frame wait wins, 0 included; otherwise a paced world does not wait, and an
    // unpaced one with frames of 0.02 seconds waits up to 0.02.
    const Time& t = world.GetTime();
    p->Poll(p->frameWait_ >= 0.0 ? p->frameWait_ : t.paced ? 0.0 : static_cast<double>(t.frameTime));
  });
  return world.Install(std::move(piece));
}

void WebRequests::Start(const std::shared_ptr<WebRequestState>& state) {
  state->id = nextId_++;
  std::string host = UrlHost(state->url);
  if (offline_ && !IsLoopbackHost(host)) {
    if (keptOffline_++ == 0) firstKeptOffline_ = state->url;
    // What libcurl reports when no name server can be reached.
    offlineEnded_.emplace_back(state->id, WebOutcome{true, 0, "Could not resolve host: " + host});
  } else {
    transport_->Start(state->id, state->url);
  }
  // Entered for offline requests too, so they count as running until the next poll hands out their
  // outcome.
  running_[state->id] = state;
}

void WebRequests::Abort(WebRequestState& state) {
  if (running_.erase(state.id) == 0) return;
  // A request kept offline never reached the transport; its waiting outcome is dropped instead.
  auto kept = std::find_if(offlineEnded_.begin(), offlineEnded_.end(), [&](const auto& e) { return e.first == state.id; });
  if (kept != offlineEnded_.end())
    offlineEnded_.erase(kept);
  else
    transport_->Abort(state.id);
}

void WebRequests::Poll(double waitSeconds) {
  // Taken before the early return, so the server is forgotten even when nothing is running.
  IFrameSyncedServer* settle = std::exchange(settle_, nullptr);
  if (running_.empty()) return;
  ended_.clear();
  ended_.swap(offlineEnded_);
  // If all running requests were kept offline, say 2 of 2, their outcomes are already here and the
  // transport is neither polled nor waited for.
  if (ended_.size() < running_.size()) transport_->Poll(ended_, waitSeconds);
  TakeEnded();
  if (!settle) return;
  // In short slices, so that the server is asked again soon after each bit of activity.
  constexpr double SLICE_SECONDS = 0.005;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(SETTLE_LIMIT_SECONDS));
  while (!running_.empty() && !settle->Settled(*this) && std::chrono::steady_clock::now() < until) {
    ended_.clear();
    transport_->Poll(ended_, SLICE_SECONDS);
    TakeEnded();
  }
}

void WebRequests::TakeEnded() {
  for (auto& [id, outcome] : ended_) {
    // Dropping the entry gives up just this class's share of the state; the request and its send
    // operation go on reading the outcome.
    auto it = running_.find(id);
    if (it == running_.end()) continue;
    it->second->outcome = std::move(outcome);
    it->second->done = true;
    running_.erase(it);
  }
  ended_.clear();
}

size_t WebRequests::RunningTo(const std::string& base) const {
  size_t count = 0;
  for (const auto& [id, state] : running_) {
    const std::string& url = state->url;
    if (url.compare(0, base.size(), base) == 0 &&
        (url.size() == base.size() || std::string_view("/?#").find(url[base.size()]) != std::string_view::npos))
      ++count;
  }
  return count;
}

// ---------------------------------------------------------------- one request

WebRequest WebRequest::Get(World& world, std::string url) {
  bool absolute = (url.rfind("http://", 0) == 0 && url.size() > 7) || (url.rfind("https://", 0) == 0 && url.size() > 8);
  if (!absolute) throw std::invalid_argument("web request: '" + url + "' is not an absolute http or https address");
  auto state = std::make_shared<WebRequestState>();
  state->url = std::move(url);
  return WebRequest(WebRequests::Of(world).weak_from_this(), std::move(state));
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
  if (this != &other) {
    // Aborts the request held so far, which would otherwise run on with no owner. The source is
    // left with a null state, hence the null checks in the other methods.
    Dispose();
    owner_ = std::move(other.owner_);
    state_ = std::move(other.state_);
  }
  return *this;
}

WebSendOperation WebRequest::SendWebRequest() {
  if (!state_ || state_->disposed) throw std::logic_error("web request: sent after it was disposed");
  if (state_->sent) throw std::logic_error("web request: sent twice");
  auto owner = owner_.lock();
  if (!owner) throw std::logic_error("web request: its world's web requests are gone");
  state_->sent = true;
  owner->Start(state_);
  return WebSendOperation(state_);
}

// Can be called repeatedly. An outcome already delivered stays readable, while a request aborted
// here never becomes done.
void WebRequest::Dispose() {
  if (!state_ || state_->disposed) return;
  state_->disposed = true;
  if (state_->sent && !state_->done)
    if (auto owner = owner_.lock()) owner->Abort(*state_);
}

}  // namespace engine
