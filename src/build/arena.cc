/*
 * Hands out memory from malloc blocks that grow by doubling, and frees them all together in the
 * destructor.
 */
#include "build/arena.h"

#include <cstdlib>

#include "base/check.h"

namespace quendel::build {

Arena::~Arena() {
  for (char* b : blocks_) std::free(b);
}

void* Arena::allocateSlow(size_t size, size_t align) {
  // The extra align bytes cover the padding below, which takes at most align - 1.
  size_t want = size + align;
  size_t blockSize = nextBlock_;
  while (blockSize < want) blockSize *= 2;
  if (nextBlock_ < (size_t(1) << 24)) nextBlock_ *= 2;
  char* b = static_cast<char*>(std::malloc(blockSize));
  if (b == nullptr) Fatal("out of memory");
  blocks_.push_back(b);
  cur_ = b;
  end_ = b + blockSize;
  used_ += size;
  uintptr_t p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t(align) - 1);
  cur_ = reinterpret_cast<char*>(p + size);
  return reinterpret_cast<void*>(p);
}

}  // namespace quendel::build
