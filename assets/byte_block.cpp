#include "assets/byte_block.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zorvane::assets {
namespace {

// The huge-page size of x86-64 and of most 64-bit ARM systems.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

ByteBlock::ByteBlock(size_t size) : size_(size) {
  // Whole huge pages, aligned to one, so that every page of the block can be a huge one.
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  if (size >= kHugePage && rounded >= size) {
    data_ = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: a system without transparent huge pages keeps small ones.
    if (data_ != nullptr) madvise(data_, rounded, MADV_HUGEPAGE);
#endif
  } else {
    data_ = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  }
  if (data_ == nullptr) throw std::bad_alloc();
}

ByteBlock::~ByteBlock() {
  std::free(data_);
}

}  // namespace zorvane::assets
