#include "state/container.h"

#include <array>
#include <stdexcept>

#include "assets/crc32.h"
#include "state/stream.h"

namespace zorvane::state {
namespace {

constexpr std::array<uint8_t, 8> kMagic = {'Z', 'K', 'V', 'S', 'T', 'A', 'T', 'E'};
constexpr size_t kHeaderSize = 20;

}  // namespace

std::vector<uint8_t> pack(uint32_t format, uint32_t cartridge_id,
                          std::span<const uint8_t> payload) {
  if (payload.size() > kMaxPayloadSize) {
    throw std::runtime_error("save state is too large");
  }
  Writer writer;
  writer(kMagic, format, cartridge_id, static_cast<uint32_t>(payload.size()));
  std::vector<uint8_t> bytes = writer.take_bytes();
  bytes.reserve(payload.size() + kContainerOverhead);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  Writer footer;
  footer(assets::crc32(bytes));
  bytes.insert(bytes.end(), footer.bytes().begin(), footer.bytes().end());
  return bytes;
}

std::span<const uint8_t> unpack(std::span<const uint8_t> container, uint32_t format,
                                uint32_t cartridge_id) {
  if (container.size() < kContainerOverhead || container.size() > kMaxContainerSize) {
    throw std::runtime_error("invalid save-state length");
  }
  std::array<uint8_t, 8> magic{};
  uint32_t stored_format = 0;
  uint32_t stored_cartridge = 0;
  uint32_t length = 0;
  Reader header(container.first(kHeaderSize));
  header(magic, stored_format, stored_cartridge, length);
  if (magic != kMagic || stored_format != format || stored_cartridge != cartridge_id) {
    throw std::runtime_error("save state belongs to another format or cartridge");
  }
  if (length != container.size() - kContainerOverhead) {
    throw std::runtime_error("truncated or extended save state");
  }
  const size_t crc_at = container.size() - 4;
  uint32_t stored_crc = 0;
  Reader(container.subspan(crc_at))(stored_crc);
  if (stored_crc != assets::crc32(container.first(crc_at))) {
    throw std::runtime_error("save-state checksum mismatch");
  }
  return container.subspan(kHeaderSize, length);
}

}  // namespace zorvane::state
