// The floor of a formatter's fix mode on this machine: reads every file named and replaces those
// listed in LIST with the bytes they hold, durably and nothing else. Files are replaced a batch
// of 256 at a time: each file of the batch gets its new content in a temporary file beside it, one
// syncfs flushes them all, the temporary files are renamed over the originals, and one more
// syncfs makes the renames durable; 16 threads share each step's files. No links are followed,
// no attributes kept, nothing is checked: what is left is the cost of the replacement itself.
//
// usage: replace_floor LIST FILE...
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBatch = 256;
constexpr size_t kThreads = 16;

void fail(const std::string& what, const std::string& path) {
  std::perror((what + " " + path).c_str());
  std::exit(1);
}

std::string readAll(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail("open", path);
  struct stat st;
  if (::fstat(fd, &st) != 0)
    fail("stat", path);
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n <= 0)
      fail("read", path);
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return data;
}

// Calls fn(i) for every i < n on kThreads threads.
template <typename Fn>
void parallel(size_t n, Fn fn) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < n;)
      fn(i);
  };
  std::vector<std::thread> threads;
  for (size_t k = 1; k < std::min(n, kThreads); ++k)
    threads.emplace_back(work);
  work();
  for (std::thread& t : threads)
    t.join();
}

struct Write {
  std::string path, tmp, data;
  int fd = -1;
};

void replaceBatch(std::vector<Write>& batch) {
  parallel(batch.size(), [&](size_t i) {
    Write& w = batch[i];
    size_t slash = w.path.rfind('/');
    w.tmp = (slash == std::string::npos ? std::string() : w.path.substr(0, slash + 1)) + "." +
            w.path.substr(slash + 1) + ".floor" + std::to_string(::getpid());
    w.fd = ::open(w.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (w.fd < 0)
      fail("create", w.tmp);
    if (::write(w.fd, w.data.data(), w.data.size()) != static_cast<ssize_t>(w.data.size()))
      fail("write", w.tmp);
  });
  if (::syncfs(batch.front().fd) != 0)
    fail("syncfs", batch.front().path);
  parallel(batch.size(), [&](size_t i) {
    Write& w = batch[i];
    if (::close(w.fd) != 0)
      fail("close", w.tmp);
    if (::rename(w.tmp.c_str(), w.path.c_str()) != 0)
      fail("rename", w.tmp);
  });
  int dfd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0 || ::syncfs(dfd) != 0)
    fail("syncfs", ".");
  ::close(dfd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: replace_floor LIST FILE...\n");
    return 2;
  }
  std::set<std::string> replace;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty())
      replace.insert(line);
  }
  std::vector<Write> batch;
  for (int i = 2; i < argc; ++i) {
    std::string path = argv[i];
    std::string data = readAll(path);
    if (replace.count(path) == 0)
      continue;
    batch.push_back({.path = path, .tmp = {}, .data = std::move(data), .fd = -1});
    if (batch.size() == kBatch) {
      replaceBatch(batch);
      batch.clear();
    }
  }
  if (!batch.empty())
    replaceBatch(batch);
  return 0;
}
