/*
 * Runs a poll loop on its own thread that accepts connections, reads requests up to the blank
 * line, and then answers, holds or closes them. The public methods change shared state under
 * mutex_ and, where the loop must react at once, write a byte to a pipe that wakes it. Connections
 * belong to the serving thread alone, so they need no lock. Each pass takes in requests first,
 * then carries out releases and status changes, and confirms a Sync last; Sync's promise depends
 * on that order.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace engine {

namespace {

int ListenOn(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("loopback server: cannot create a socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname then reads back which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

void Answer(int fd, int status, const std::string& location) {
  std::string body = fmt::format("{}\n", status);
  // Location is sent only with 3xx statuses, and only when one is set.
  std::string where = status / 100 == 3 && !location.empty() ? fmt::format("Location: {}\r\n", location) : "";
  std::string reply = fmt::format("HTTP/1.1 {} {}\r\n{}Content-Type: text/plain\r\nContent-Length: {}\r\n"
                                  "Connection: close\r\n\r\n{}",
                                  status, Reason(status), where, body.size(), body);
  size_t sent = 0;
  // The reply is far below a socket buffer; a few retries cover a momentarily full one.
  for (int tries = 0; sent < reply.size() && tries < 1000; ++tries) {
    // MSG_NOSIGNAL turns a write to a connection the client has closed into an error; otherwise
    // SIGPIPE could end the process.
    ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      pollfd p{fd, POLLOUT, 0};
      // Waits up to 10 ms for room in the socket buffer before the next try. The serving thread
      // does nothing else meanwhile.
      poll(&p, 1, 10);
    }
  }
  shutdown(fd, SHUT_WR);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(int status) : answers_{status} {
  listenFd_ = ListenOn(port_);
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    // The destructor does not run when a constructor throws, so the listening socket has to be
    // closed here.
    close(listenFd_);
    throw std::runtime_error("loopback server: cannot create a pipe");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  // Started last, since Serve uses the descriptors and the shared state from its first pass on.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The flag is set before the wake, so the loop sees it once poll returns. The descriptors are
  // closed only after the join, because the thread uses them until then.
  stop_ = true;
  Wake('s');
  thread_.join();
  close(listenFd_);
  close(wakeRead_);
  close(wakeWrite_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

// The loop discards the byte's value; the request itself is in the shared state. A failed write to
// a full pipe loses nothing, as the unread bytes already wake the poll.
void LoopbackHttpServer::Wake(char why) { (void)!write(wakeWrite_, &why, 1); }

void LoopbackHttpServer::SetLocation(std::string location) {
  std::lock_guard lock(mutex_);
  location_ = std::move(location);
}

void LoopbackHttpServer::SetStatus(int status) {
  {
    std::lock_guard lock(mutex_);
    answers_ = {status};
    turn_ = 0;
    byRelease_ = false;
    answerHeld_ = true;
  }
  Wake('r');
}

void LoopbackHttpServer::SetAnswers(std::vector<int> answers, bool byRelease) {
  // Serve reads answers_.front() and indexes up to size() - 1, so the list must never be empty.
  if (answers.empty()) answers.push_back(200);
  std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
  turn_ = 0;
  byRelease_ = byRelease;
}

int LoopbackHttpServer::Sync() {
  std::unique_lock lock(mutex_);
  // Each call takes its own number, and the wait ends when syncDone_ reaches it. If the five
  // seconds run out, the count so far is returned without an error.
  uint64_t want = ++syncAsked_;
  Wake('y');
  // Bounded, so that a stuck serving thread cannot hang the frame loop.
  synced_.wait_for(lock, std::chrono::seconds(5), [&] { return syncDone_ >= want; });
  return requests_.load();
}

void LoopbackHttpServer::Release(int index) {
  {
    std::lock_guard lock(mutex_);
    releases_.push_back(index);
  }
  Wake('r');
}

uint16_t LoopbackHttpServer::ClosedPort() {
  uint16_t port = 0;
  // Binds a listener only to obtain a free port number, then closes it at once.
  close(ListenOn(port));
  return port;
}

void LoopbackHttpServer::Serve() {
  enum class Wait { None, Hold, Release };
  struct Connection {
    int fd;
    std::string request;
    int index = -1;  // arrival number once the request is complete
    int answer = 200;
    Wait wait = Wait::None;
  };
  std::vector<Connection> connections;
  // Erasing shifts later connections and invalidates references into the vector, so nothing may
  // use connection i after this. held_ counts exactly the connections whose wait is not None.
  auto drop = [&](size_t i) {
    if (connections[i].wait != Wait::None) --held_;
    close(connections[i].fd);
    connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
  };
  // Answers connection i as `answer` says; false when it stays open without a reply.
  auto respond = [&](size_t i, int answer) {
    if (answer == HOLD) return false;
    if (answer != CLOSE) {
      std::string location;
      {
        std::lock_guard lock(mutex_);
        // Copied so that the mutex is not held while Answer sends, which can take many retries.
        location = location_;
      }
      Answer(connections[i].fd, answer, location);
    }
    drop(i);
    return true;
  };
  auto hold = [&](Connection& c, Wait wait) {
    if (c.wait == Wait::None) ++held_;
    c.wait = wait;
  };
  while (!stop_) {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (const auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    uint64_t syncSeen = 0;
    if (fds[1].revents) {
      char buf[64];
      while (read(wakeRead_, buf, sizeof buf) > 0) {
      }
      std::lock_guard lock(mutex_);
      // Read before accepting and receiving, so this pass covers everything sent before those
      // Syncs. A Sync asked for later writes another byte and gets a later pass.
      syncSeen = syncAsked_;
    }
    // New connections first, and every connection read until it would block: a request sent
    // before a Sync is then taken in before the Sync returns.
    for (;;) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      connections.push_back(Connection{fd, {}});
    }
    // Backwards, so that dropping a connection leaves the indices still to visit in place.
    for (size_t i = connections.size(); i-- > 0;) {
      Connection& c = connections[i];
      char buf[4096];
      ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        // Only a client that leaves while its request is waiting is counted; one that closes
        // before completing a request is simply dropped.
        if (c.wait != Wait::None) ++closedByClient_;
        drop(i);
        continue;
      }
      if (c.index >= 0) continue;  // taken in already: what follows is ignored
      c.request.append(buf, static_cast<size_t>(n));
      if (c.request.find("\r\n\r\n") == std::string::npos) {
        // Cancels the loop's decrement, so the same connection is read again.
        ++i;  // read on until it would block
        continue;
      }
      bool byRelease;
      {
        std::lock_guard lock(mutex_);
        // The last answer repeats: with {503, 200} the arrivals get 503, 200, 200 and so on. The
        // answer is fixed here, so a later SetAnswers does not alter it.
        c.answer = answers_[std::min(turn_, answers_.size() - 1)];
        ++turn_;
        byRelease = byRelease_;
      }
      c.index = requests_++;
      if (byRelease)
        hold(c, Wait::Release);
      else if (!respond(i, c.answer))
        hold(c, Wait::Hold);
    }
    std::vector<int> releases;
    bool answerHeld;
    int status;
    {
      std::lock_guard lock(mutex_);
      // Requests are taken out under the lock and carried out after it is released, because
      // respond locks mutex_ itself and would deadlock.
      releases.swap(releases_);
      answerHeld = std::exchange(answerHeld_, false);
      status = answers_.front();
    }
    for (int index : releases)
      for (size_t i = connections.size(); i-- > 0;)
        if (connections[i].index == index && connections[i].wait == Wait::Release) respond(i, connections[i].answer);
    // Affects only connections held by a HOLD answer; those waiting for Release keep waiting.
    if (answerHeld && status != HOLD)
      for (size_t i = connections.size(); i-- > 0;)
        if (connections[i].wait == Wait::Hold) respond(i, status);
    if (syncSeen) {
      std::lock_guard lock(mutex_);
      // Comes after the releases above, so a Release made before Sync has taken effect when Sync
      // returns.
      syncDone_ = std::max(syncDone_, syncSeen);
      synced_.notify_all();
    }
  }
  for (auto& c : connections) close(c.fd);
  std::lock_guard lock(mutex_);
  // Marks every Sync as done on exit, so a caller still waiting returns without sitting out its
  // timeout.
  syncDone_ = syncAsked_;
  synced_.notify_all();
}

}  // namespace engine
