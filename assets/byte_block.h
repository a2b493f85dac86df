// A buffer for a file of megabytes read whole, such as the asset companion. Unlike a vector it is
// not zero-filled first, and a block of megabytes asks for huge pages where the system has them:
// on many machines the first touch of each small page is most of what reading such a file costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::assets {

class ByteBlock {
 public:
  // `size` bytes, their contents unspecified until written. Throws std::bad_alloc.
  explicit ByteBlock(size_t size);
  ~ByteBlock();
  ByteBlock(const ByteBlock&) = delete;
  ByteBlock& operator=(const ByteBlock&) = delete;

  std::span<uint8_t> bytes() { return {data_, size_}; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace zorvane::assets
