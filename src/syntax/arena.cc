// Arena storage. Blocks grow from 64 KiB to 2 MiB; from 2 MiB on they are mapped directly and
// marked for transparent huge pages, since touching fresh memory page by page is the largest cost
// of reading a big file. Released blocks go to a process-wide pool (bounded) that later arenas
// take from, so a run over many files touches fresh memory only while its peak grows.
#include "syntax/arena.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace quendel::syntax {

namespace {

constexpr size_t kFirstBlock = 64 * 1024;
constexpr size_t kHugeBlock = 2 * 1024 * 1024;
constexpr size_t kPoolLimit = 256 * 1024 * 1024;

struct Block {
  char* data;
  size_t size;
};

// Blocks released by finished arenas, reused by new ones.
class BlockPool {
 public:
  bool take(size_t minSize, Block* out) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = blocks_.size(); i > 0; i--) {
      if (blocks_[i - 1].size >= minSize) {
        *out = blocks_[i - 1];
        blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(i - 1));
        bytes_ -= out->size;
        return true;
      }
    }
    return false;
  }
  bool give(Block b) {
    std::lock_guard<std::mutex> lock(mu_);
    if (bytes_ + b.size > kPoolLimit)
      return false;
    // Called from destructors, which may run while memory is short: a block the list cannot take
    // is freed by the caller instead.
    try {
      blocks_.push_back(b);
    } catch (const std::bad_alloc&) {
      return false;
    }
    bytes_ += b.size;
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<Block> blocks_;
  size_t bytes_ = 0;
};

BlockPool& pool() {
  static BlockPool* p = new BlockPool();  // never destroyed: arenas may outlive static teardown
  return *p;
}

Block newBlock(size_t size) {
  if (size >= kHugeBlock) {
    size = (size + kHugeBlock - 1) & ~(kHugeBlock - 1);
    // Mapped with room to start on a huge-page boundary, so that every part of the block can be
    // backed by huge pages; the unaligned ends are given back.
    void* m = mmap(nullptr, size + kHugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    // Running out of memory is the allocator's std::bad_alloc, as for operator new; the program
    // decides what to make of it.
    if (m == MAP_FAILED)
      throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + kHugeBlock - 1) & ~(uintptr_t(kHugeBlock) - 1);
    if (aligned > start)
      munmap(m, aligned - start);
    if (const uintptr_t tail = start + size + kHugeBlock - (aligned + size); tail > 0) {
      munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    char* p = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, size, MADV_HUGEPAGE);
#endif
    return {p, size};
  }
  char* p = static_cast<char*>(std::malloc(size));
  if (p == nullptr)
    throw std::bad_alloc();
  return {p, size};
}

void freeBlock(Block b) {
  if (b.size >= kHugeBlock) {
    munmap(b.data, b.size);
  } else {
    std::free(b.data);
  }
}

}  // namespace

Arena::~Arena() {
  for (size_t i = 0; i < blocks_.size(); i++) {
    Block b{blocks_[i], blockSizes_[i]};
    if (!pool().give(b))
      freeBlock(b);
  }
}

void* Arena::allocateSlow(size_t size, size_t align) {
  size_t want = size + align;
  size_t blockSize = nextBlock_ < kFirstBlock ? kFirstBlock : nextBlock_;
  while (blockSize < want)
    blockSize *= 2;
  if (nextBlock_ < kHugeBlock)
    nextBlock_ = blockSize * 2;
  Block b;
  if (!pool().take(blockSize, &b))
    b = newBlock(blockSize);
  try {
    blocks_.push_back(b.data);
    blockSizes_.push_back(b.size);
  } catch (const std::bad_alloc&) {
    // The two lists stay the same length, and the block is not lost.
    if (blocks_.size() > blockSizes_.size())
      blocks_.pop_back();
    freeBlock(b);
    throw;
  }
  cur_ = b.data;
  end_ = b.data + b.size;
  used_ += size;
  uintptr_t p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t(align) - 1);
  cur_ = reinterpret_cast<char*>(p + size);
  return reinterpret_cast<void*>(p);
}

}  // namespace quendel::syntax
