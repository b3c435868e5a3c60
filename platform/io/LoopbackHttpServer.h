// A small HTTP server on 127.0.0.1 for tests and demo scenes: answers requests with chosen
// statuses in turn, holds connections open without answering, or closes them unanswered; a
// request may also wait until the main thread releases it (answers delayed in game time).
//
// Written on POSIX sockets, not on cpp-httplib, which cannot do what this server is for: its
// handlers never see their connection and an answer is written whenever one returns or throws,
// so a connection can neither be closed unanswered nor watched, while held, for the client
// closing it (each held request would also tie up one of its pool threads); and as it accepts
// and reads connections on pool threads, nothing tells that every request already sent has been
// read, which Sync, and with it answers in step with the frames, rests on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class LoopbackHttpServer {
 public:
  static constexpr int HOLD = 0;    // answer that keeps the connection open without a reply
  static constexpr int CLOSE = -1;  // answer that closes the connection without a reply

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

  // The answers of the requests that arrive from now on, one per request in turn, the last
  // repeating (a status, HOLD or CLOSE); requests already taken in keep theirs. With
  // `byRelease` each request waits, once taken in, until Release names it.
  void SetAnswers(std::vector<int> answers, bool byRelease);
  // Waits until the serving thread has taken in every request already sent to it, and has
  // carried out the releases asked for so far. Returns how many requests have arrived: they
  // are numbered from 0 in the order they arrived.
  int Sync();
  // The Location header of 3xx answers from now on ("": none).
  void SetLocation(std::string location);
  // Gives request `index` its answer (when it waits for a release and is still open).
  void Release(int index);

  int RequestCount() const { return requests_.load(); }
  int HeldCount() const { return held_.load(); }
  // Held connections that the client closed before they were answered.
  int ClosedByClientCount() const { return closedByClient_.load(); }

  // A port of 127.0.0.1 on which nothing listens (connections to it are refused).
  static uint16_t ClosedPort();

 private:
  void Serve();
  void Wake(char why);

  int listenFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> requests_{0}, held_{0}, closedByClient_{0};
  std::atomic<bool> stop_{false};

  // Shared with the serving thread.
  std::mutex mutex_;
  std::condition_variable synced_;
  std::vector<int> answers_;
  size_t turn_ = 0;             // of the next arrival in answers_
  bool byRelease_ = false;
  bool answerHeld_ = false;     // SetStatus: answer the held connections
  std::vector<int> releases_;   // asked for, not yet carried out
  std::string location_;
  uint64_t syncAsked_ = 0, syncDone_ = 0;

  std::thread thread_;
};

}  // namespace engine
