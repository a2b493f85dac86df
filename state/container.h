#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "state/stream.h"

namespace zorvane::state {

// A section tag: three upper-case letters naming the section in the high bytes, its format
// version in the low byte.
constexpr uint32_t section_tag(char a, char b, char c, uint8_t version) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | version;
}

// The registry of sections; the owners pack and unpack their own.
inline constexpr uint32_t kRunSection = section_tag('R', 'U', 'N', 1);  // slot file, outermost
inline constexpr uint32_t kGameSection = section_tag('G', 'A', 'M', 1);
inline constexpr uint32_t kMapSection = section_tag('M', 'A', 'P', 1);
inline constexpr uint32_t kCpuSection = section_tag('C', 'P', 'U', 1);
inline constexpr uint32_t kMsuSection = section_tag('M', 'S', 'U', 1);  // cartridge id 0
inline constexpr uint32_t kSpcSection = section_tag('S', 'P', 'C', 1);  // cartridge id 0

inline constexpr size_t kMaxPayloadSize = 67'108'864;
inline constexpr size_t kContainerOverhead = 24;  // 20-byte header, 4-byte CRC-32
inline constexpr size_t kMaxContainerSize = kMaxPayloadSize + kContainerOverhead;

// "ZKVSTATE", format tag, cartridge id (CRC-32 of the ROM image, or 0), payload length, payload,
// then the CRC-32 of everything before it.
std::vector<uint8_t> pack(uint32_t format, uint32_t cartridge_id, std::span<const uint8_t> payload);

// Writes a container in place: the owner writes the payload's fields into it, and finish() puts
// the header in front (in the room kept for it) and the CRC-32 behind: the same bytes as pack()
// of the same fields, without copying the payload again.
class ContainerWriter : public Writer {
 public:
  // Room for a payload of `payload_size` bytes and the container around it.
  explicit ContainerWriter(size_t payload_size = 0);
  // Throws "save state is too large" past kMaxPayloadSize; leaves the writer empty.
  std::vector<uint8_t> finish(uint32_t format, uint32_t cartridge_id);
};

// A container written straight into an enclosing writer, where a byte-vector field holding it
// would go (its 32-bit count, then the container): construct, write the payload's fields into
// the writer, finish. The same bytes as writing the vector pack() gives, without a buffer of its
// own.
class NestedContainer {
 public:
  explicit NestedContainer(Writer& writer);
  // Throws "save state is too large" past kMaxPayloadSize.
  void finish(uint32_t format, uint32_t cartridge_id);

  // What such a field takes around a payload of `payload_size` bytes.
  static constexpr size_t field_size(size_t payload_size) {
    return 4 + kContainerOverhead + payload_size;
  }

 private:
  Writer& writer_;
  size_t start_;  // where the count is
};

// Checks a container and returns its payload as a view into `container`.
std::span<const uint8_t> unpack(std::span<const uint8_t> container, uint32_t format,
                                uint32_t cartridge_id);

}  // namespace zorvane::state
