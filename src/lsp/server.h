// The server: the lifecycle (initialize, initialized, shutdown, exit) and the dispatch of each
// message to its handler. Messages come in as parsed JSON, one at a time, on one thread; what
// the server sends goes to a sink, one message per call. Diagnostics are not sent from the
// handlers: a change only schedules them, and PublishDue sends those whose time has come, for
// the document's version at that moment, so that a burst of changes costs one run of the
// linter. Cancellation is asked for on another thread (the reader's) through a CancelSet.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "lsp/documents.h"
#include "lsp/protocol.h"
#include "lsp/workspace.h"

namespace quendel::lsp {

using Clock = std::chrono::steady_clock;

// The ids of requests the client has cancelled before the server took them up.
class CancelSet {
 public:
  void Add(const Json& id);
  // Removes the id and tells whether it was there.
  bool Take(const Json& id);

 private:
  std::mutex mu_;
  std::set<std::string> ids_;
};

struct ServerOptions {
  std::string Version = "redacted";  // for serverInfo
  // How long after a document's last change its diagnostics are computed.
  std::chrono::milliseconds Debounce{0};
  // Writes one line of the log (without its line end); standard error when unset.
  std::function<void(std::string_view line)> Log;
};

// How the session ended, as the exit status of the process.
enum class ExitStatus : int { kClean = 0, kNoShutdown = 1 };

class Server {
 public:
  using Sink = std::function<void(const Json& message)>;
  Server(ServerOptions options, Sink send, std::shared_ptr<CancelSet> cancels);

  // Handles one message.
  void Handle(const Json& message, Clock::time_point now = Clock::now());
  // Handles one message body: text that is not JSON gets a parse error response.
  void HandleBody(std::string_view body, Clock::time_point now = Clock::now());
  // Answers a frame that could not be read.
  void BadFrame(std::string_view reason);

  // The time at which the next pending diagnostics are due; nothing when none are pending.
  std::optional<Clock::time_point> NextDue() const;
  // Publishes the diagnostics of every document due by now.
  void PublishDue(Clock::time_point now);

  // Whether exit was received, and the status it asks for.
  bool Done() const { return done_; }
  ExitStatus Status() const { return shutdown_ ? ExitStatus::kClean : ExitStatus::kNoShutdown; }
  bool ShutdownReceived() const { return shutdown_; }
  // The client's process id from initialize, when it gave one.
  std::optional<int64_t> ClientProcess() const { return clientPid_; }

  // Writes a line to the log (standard error) and, for warnings and errors, shows it to the user.
  void Log(int type, std::string_view text);

 private:
  void request(const Json& id, const std::string& method, const Json& params);
  void notification(const std::string& method, const Json& params, Clock::time_point now);
  Json initialize(const Json& params);
  void schedule(const std::string& uri, Clock::time_point now);
  void scheduleAll(Clock::time_point now);
  void reloadConfiguration(Clock::time_point now);
  Document* document(const Json& params);

  ServerOptions options_;
  Sink send_;
  std::shared_ptr<CancelSet> cancels_;
  DocumentStore docs_;
  Workspaces spaces_;
  Encoding enc_ = Encoding::kUTF16;
  bool resolveActions_ = false;
  bool hierarchicalSymbols_ = false;
  bool markdown_ = false;
  bool watchRegistration_ = false;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool done_ = false;
  std::optional<int64_t> clientPid_;
  std::map<std::string, Clock::time_point, std::less<>> due_;
  int64_t nextRequestId_ = 1;
  std::set<std::string> reported_;  // configuration problems already shown
};

}  // namespace quendel::lsp
