// A small HTTP server on 127.0.0.1 for tests and demo scenes: answers every request with a
// chosen status, or holds connections open without answering until told to answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace engine {

class LoopbackHttpServer {
 public:
  static constexpr int HOLD = 0;  // status that keeps connections open without an answer

  // Listens on a free port of 127.0.0.1 and serves on a thread of its own.
  explicit LoopbackHttpServer(int status = 200);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Url(const std::string& path = "/") const;

  // The answer to requests from now on (HOLD: hold them); held connections are answered with
  // it at once unless it is HOLD.
  void SetStatus(int status);

  int RequestCount() const { return requests_.load(); }
  int HeldCount() const { return held_.load(); }
  // Held connections that the client closed before they were answered.
  int ClosedByClientCount() const { return closedByClient_.load(); }

  // A port of 127.0.0.1 on which nothing listens (connections to it are refused).
  static uint16_t ClosedPort();

 private:
  void Serve();

  int listenFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> status_;
  std::atomic<int> requests_{0}, held_{0}, closedByClient_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace engine
