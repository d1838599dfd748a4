// One session: the reader thread, the queue, the main loop, diagnostics timing and the client's
// process watch.
#include "lsp/driver.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "lsp/framing.h"
#include "lsp/server.h"
#include "platform/flags.h"
#include "run/version.h"

namespace quendel::lsp {
namespace {

// One thing the reader thread hands over.
struct Item {
  enum Kind { kMessage, kBadFrame, kEnd } What = kEnd;
  std::string Body;
};

// The queue between the reader thread and the main loop. Shared ownership: the reader thread may
// still be blocked in a read when the session ends.
struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Item> items;

  void Push(Item item) {
    {
      std::lock_guard<std::mutex> lock(mu);
      items.push_back(std::move(item));
    }
    cv.notify_one();
  }
  bool Empty() {
    std::lock_guard<std::mutex> lock(mu);
    return items.empty();
  }
  // Waits until an item is there or the deadline passes.
  std::optional<Item> Pop(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait_until(lock, deadline, [&] { return !items.empty(); });
    if (items.empty())
      return std::nullopt;
    Item item = std::move(items.front());
    items.pop_front();
    return item;
  }
};

// Reads messages until the input ends. A cancellation is noted at once, so that a request still
// queued behind other work is answered as cancelled.
void readLoop(std::shared_ptr<Queue> queue, std::shared_ptr<CancelSet> cancels) {
  MessageReader reader([](char* buf, size_t n) -> long {
    while (true) {
      ssize_t got = ::read(STDIN_FILENO, buf, n);
      if (got < 0 && errno == EINTR)
        continue;
      return static_cast<long>(got);
    }
  });
  while (true) {
    ReadResult r = reader.Next();
    if (r.Status == ReadStatus::kEnd) {
      queue->Push({Item::kEnd, ""});
      return;
    }
    if (r.Status == ReadStatus::kBadFrame) {
      queue->Push({Item::kBadFrame, std::move(r.Body)});
      continue;
    }
    // A cheap look for the method before the full parse on the main thread.
    if (r.Body.find("$/cancelRequest") != std::string::npos) {
      Json m = Json::parse(r.Body, nullptr, false);
      if (StringMember(m, "method") == "$/cancelRequest") {
        if (const Json* id = Path(m, {"params", "id"}))
          cancels->Add(*id);
        continue;
      }
    }
    queue->Push({Item::kMessage, std::move(r.Body)});
  }
}

bool processGone(int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX)
    return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

ExitCode Run(const Options& options, run::Console& io) {
  if (options.Version) {
    io.Out << run::VersionText("quendel-lsp");
    return ExitCode::kSuccess;
  }
  auto queue = std::make_shared<Queue>();
  auto cancels = std::make_shared<CancelSet>();
  bool outputGone = false;
  Server server(
      {.Version = std::string(run::Version()),
       .Debounce = std::chrono::milliseconds(std::max<int64_t>(options.DebounceMs, 0)),
       .Log = [&](std::string_view line) { io.Error(line); }},
      [&](const Json& message) {
        // Each message is flushed whole: the client waits for it. A failed write means the
        // client has gone (the signal policy makes a closed pipe an error, not a signal).
        if (outputGone)
          return;
        io.Out.Write(Frame(Encode(message)));
        if (io.Out.Flush())
          outputGone = true;
      },
      cancels);
  std::thread(readLoop, queue, cancels).detach();

  const auto watchEvery = std::chrono::milliseconds(std::max<int64_t>(options.WatchMs, 10));
  Clock::time_point nextWatch = Clock::now() + watchEvery;
  while (!server.Done()) {
    if (outputGone) {
      io.Error("the client's end of the output is closed");
      return ExitCode::kFailure;
    }
    Clock::time_point deadline = nextWatch;
    if (std::optional<Clock::time_point> due = server.NextDue(); due && *due < deadline)
      deadline = *due;
    std::optional<Item> item = queue->Pop(deadline);
    Clock::time_point now = Clock::now();
    if (item) {
      switch (item->What) {
        case Item::kMessage:
          server.HandleBody(item->Body, now);
          break;
        case Item::kBadFrame:
          server.BadFrame(item->Body);
          break;
        case Item::kEnd:
          io.Error("the input ended");
          return server.ShutdownReceived() ? ExitCode::kSuccess : ExitCode::kFailure;
      }
    }
    // Diagnostics wait while messages are queued: a later change would make them outdated.
    if (queue->Empty())
      server.PublishDue(Clock::now());
    if (now >= nextWatch) {
      nextWatch = now + watchEvery;
      if (std::optional<int64_t> pid = server.ClientProcess(); pid && processGone(*pid)) {
        io.Error("the client process " + std::to_string(*pid) + " is gone");
        return ExitCode::kFailure;
      }
    }
  }
  return server.Status() == ExitStatus::kClean ? ExitCode::kSuccess : ExitCode::kFailure;
}

ExitCode Main(const std::vector<std::string>& args, run::Console& io) {
  Options opts;
  bool stdio = true;  // accepted as clients pass it; standard input and output are the only way
  platform::FlagSet fs("quendel-lsp");
  fs.Bool("version", &opts.Version, "print the version of quendel-lsp");
  fs.Bool("stdio", &stdio, "talk to the client over standard input and output (the only way)");
  fs.Int("debounce_ms", &opts.DebounceMs,
         "milliseconds after a document's last change before its diagnostics are computed");
  fs.Int("watch_ms", &opts.WatchMs, "milliseconds between looks for the client's process");
  if (Status<platform::FlagError> st = fs.Parse(args); !st.ok()) {
    if (st.error().Table) {
      io.Out << fs.Table();
      return ExitCode::kSuccess;
    }
    if (st.error().Help) {
      io.Err << "Usage of quendel-lsp:\n" << fs.Defaults();
      return ExitCode::kSuccess;
    }
    io.Err << st.error().Message() << "\nUsage of quendel-lsp:\n" << fs.Defaults();
    return ExitCode::kUsage;
  }
  if (!fs.Args().empty()) {
    io.Error("unexpected argument " + fs.Args().front());
    return ExitCode::kUsage;
  }
  return Run(opts, io);
}

}  // namespace quendel::lsp
