/*
 * Runs a single thread that polls the listening socket, a wake pipe and every open connection, and
 * answers each request once its headers are complete. Other threads never touch the connections:
 * they set an atomic and write a byte to the pipe, which brings the loop out of its wait to read
 * the new value. A connection carries one request and is closed after its answer, or stays held
 * until the status changes, the client leaves or the server stops.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace engine {

namespace {

// Binding to port 0 lets the kernel pick a free port; getsockname reads back which one, and `port`
// receives it. The caller owns the returned descriptor.
int ListenOn(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("loopback server: cannot create a socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

void Answer(int fd, int status) {
  std::string body = fmt::format("{}\n", status);
  std::string reply = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: text/plain\r\nContent-Length: {}\r\n"
                                  "Connection: close\r\n\r\n{}",
                                  status, Reason(status), body.size(), body);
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
      poll(&p, 1, 10);
    }
  }
  shutdown(fd, SHUT_WR);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(int status) : status_(status) {
  listenFd_ = ListenOn(port_);
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    close(listenFd_);
    throw std::runtime_error("loopback server: cannot create a pipe");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  // Started last, because Serve uses the listening socket and the pipe at once.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The flag is set before the byte is written, so the woken loop sees it. The descriptors are
  // closed only after the join, as the thread polls them until then.
  stop_ = true;
  char c = 's';
  (void)!write(wakeWrite_, &c, 1);
  thread_.join();
  close(listenFd_);
  close(wakeRead_);
  close(wakeWrite_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

void LoopbackHttpServer::SetStatus(int status) {
  // Stored before the wake byte, so the loop cannot wake for this change and still read the old
  // status.
  status_ = status;
  char c = 'r';
  (void)!write(wakeWrite_, &c, 1);
}

uint16_t LoopbackHttpServer::ClosedPort() {
  uint16_t port = 0;
  close(ListenOn(port));
  return port;
}

void LoopbackHttpServer::Serve() {
  struct Connection {
    int fd;
    std::string request;
    bool held = false;
  };
  std::vector<Connection> connections;
  auto drop = [&](size_t i) {
    if (connections[i].held) --held_;
    close(connections[i].fd);
    connections.erase(connections.begin() + static_cast<ptrdiff_t>(i));
  };
  while (!stop_) {
    // Slots 0 and 1 are fixed, so connection i is polled at index i + 2.
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    for (const auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    // Backwards, so that dropping a connection leaves the indices still to visit as polled.
    for (size_t i = connections.size(); i-- > 0;) {
      if (!fds[i + 2].revents) continue;
      char buf[4096];
      ssize_t n = recv(connections[i].fd, buf, sizeof buf, 0);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (connections[i].held) ++closedByClient_;
        drop(i);
        continue;
      }
      // Further bytes on a held connection are read and dropped; left unread, they would make
      // every poll return at once.
      if (connections[i].held) continue;
      connections[i].request.append(buf, static_cast<size_t>(n));
      // A request may arrive in pieces; it counts once the blank line ending its headers is in.
      if (connections[i].request.find("\r\n\r\n") == std::string::npos) continue;
      ++requests_;
      int status = status_;
      if (status == HOLD) {
        connections[i].held = true;
        ++held_;
      } else {
        Answer(connections[i].fd, status);
        drop(i);
      }
    }
    if (fds[1].revents) {
      char buf[64];
      // Empties the non-blocking pipe, so several status changes in a row lead to one pass with
      // the latest value.
      while (read(wakeRead_, buf, sizeof buf) > 0) {
      }
      int status = status_;
      if (status != HOLD)
        for (size_t i = connections.size(); i-- > 0;)
          if (connections[i].held) {
            Answer(connections[i].fd, status);
            drop(i);
          }
    }
    // New connections are accepted last because they have no slot in this pass's fds; added
    // earlier, they would be looked up past its end.
    if (fds[0].revents) {
      for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        connections.push_back(Connection{fd, {}, false});
      }
    }
  }
  for (auto& c : connections) close(c.fd);
}

}  // namespace engine
