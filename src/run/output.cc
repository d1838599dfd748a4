// stdio underneath: standard output keeps its buffer (reports are written in many pieces) and
// each piece is written under the Output's lock; errno tells the reason of a failed write.
#include "run/output.h"

#include <cerrno>
#include <cstring>
#include <streambuf>

#include <unistd.h>

#include "platform/fs.h"

namespace quendel::run {

struct Output::StreamHolder {
  // Forwards every character sequence to the Output; nothing is buffered here.
  struct Buf : std::streambuf {
    explicit Buf(Output& o) : out(o) {}
    // Claims the full length even when the write failed: the Output keeps the failure for Flush,
    // and the stream's own state does not show it.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      out.Write(std::string_view(s, static_cast<size_t>(n)));
      return n;
    }
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) {
        char ch = static_cast<char>(c);
        out.Write(std::string_view(&ch, 1));
      }
      // Reports success even for an end-of-file argument, which writes nothing; returning it as it
      // came would mean failure.
      return traits_type::not_eof(c);
    }
    Output& out;
  };
  explicit StreamHolder(Output& o) : buf(o), stream(&buf) {}
  // Declared before stream, which holds its address: members are built in this order and destroyed
  // in reverse.
  Buf buf;
  std::ostream stream;
};

Output& Output::Stdout() {
  // Never destroyed: threads that outlive main's return may still write.
  static Output* out = new Output(stdout);
  return *out;
}

Output& Output::Stderr() {
  static Output* err = new Output(stderr);
  return *err;
}

Output::Output(std::string* sink) : sink_(sink) {}
Output::Output(std::FILE* f) : file_(f) {}
Output::~Output() = default;

namespace {

// Back to the start of the line, and erase it to its end.
constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

void Output::Write(std::string_view text) {
  if (text.empty())
    return;
  // Done before this Output's own lock is taken, so a thread never holds both locks here and two
  // outputs that clear each other's status cannot deadlock.
  if (Output* other = statusOf_.load())
    other->ClearStatus();
  std::lock_guard<std::mutex> lock(mu_);
  if (statusShown_) {
    statusShown_ = false;
    writeLocked(kEraseLine);
  }
  writeLocked(text);
}

void Output::writeLocked(std::string_view text) {
  if (sink_ != nullptr) {
    sink_->append(text);
    return;
  }
  // Cleared so that an old value is not taken for the reason; if the failed write sets none, EIO
  // stands in. errno_ is tested after fwrite, so later text is still tried but the first reason
  // stays.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && errno_ == 0)
    errno_ = errno != 0 ? errno : EIO;
}

bool Output::IsTerminal() const {
  return file_ != nullptr && isatty(fileno(file_)) == 1;
}

void Output::ShowStatus(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 8);
  text.append("\r").append(line).append("\x1b[K");
  std::lock_guard<std::mutex> lock(mu_);
  // Not Write, which would lock mu_ itself and never get it.
  writeLocked(text);
  if (file_ != nullptr)
    std::fflush(file_);
  statusShown_ = true;
}

void Output::ClearStatus() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!statusShown_)
    return;
  statusShown_ = false;
  writeLocked(kEraseLine);
  if (file_ != nullptr)
    std::fflush(file_);
}

std::optional<std::string> Output::Flush() {
  std::lock_guard<std::mutex> lock(mu_);
  if (file_ != nullptr) {
    errno = 0;
    if ((std::fflush(file_) != 0 || std::ferror(file_)) && errno_ == 0)
      errno_ = errno != 0 ? errno : EIO;
  }
  // errno_ is never reset, so after one failure each later Flush returns the same reason.
  if (errno_ == 0)
    return std::nullopt;
  return platform::ErrnoText(errno_);
}

std::ostream& Output::Stream() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!stream_)
    stream_ = std::make_unique<StreamHolder>(*this);
  return stream_->stream;
}

void Console::Error(std::string_view message) {
  std::string line;
  // The 3 covers ": " and the newline. One string makes one Write, so no other thread's text
  // written through Err can split the line.
  line.reserve(Program.size() + message.size() + 3);
  line.append(Program).append(": ").append(message).append("\n");
  Err.Write(line);
}

bool Console::FlushOut() {
  std::string prefix;
  prefix.append(Program).append(": writing standard output: ");
  return FlushOut(prefix);
}

bool Console::FlushOut(std::string_view prefix) {
  std::optional<std::string> failed = Out.Flush();
  if (!failed)
    return true;
  // Later calls still return false but stay silent, whatever prefix they bring.
  if (!Reported) {
    Reported = true;
    std::string line(prefix);
    line.append(*failed).append("\n");
    Err.Write(line);
  }
  return false;
}

}  // namespace quendel::run
