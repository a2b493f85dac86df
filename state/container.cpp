/*
 * Builds and checks save-state containers: a 20-byte header, the payload and a CRC-32. pack() goes
 * through ContainerWriter; that class and NestedContainer both leave blank room for the header,
 * take the payload behind it, then share finish_container to fill the header in and append the
 * checksum. unpack() checks size, identity, exact length and checksum in that order, then returns
 * a view, so the input must outlive the result.
 */
#include "state/container.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "assets/crc32.h"
#include "state/stream.h"

namespace zorvane::state {
namespace {

constexpr std::array<uint8_t, 8> kMagic = {'Z', 'K', 'V', 'S', 'T', 'A', 'T', 'E'};
constexpr size_t kHeaderSize = 20;

// The header of the container whose header room starts at `at` in `writer`, and the CRC-32
// behind its payload, which ends with the writer's bytes.
void finish_container(Writer& writer, size_t at, uint32_t format, uint32_t cartridge_id) {
  // Everything after the header room counts as payload, so finishing must come right after the
  // last payload field: with `at` 0 and 120 bytes written, this is 100.
  const size_t payload_size = writer.size() - at - kHeaderSize;
  if (payload_size > kMaxPayloadSize) {
    throw std::runtime_error("save state is too large");
  }
  Writer header;
  header(kMagic, format, cartridge_id, static_cast<uint32_t>(payload_size));
  writer.patch(at, header.bytes());
  // The checksum covers the header too, so it has to follow the patch.
  writer.value(assets::crc32(std::span(writer.bytes()).subspan(at)));
}

}  // namespace

std::vector<uint8_t> pack(uint32_t format, uint32_t cartridge_id,
                          std::span<const uint8_t> payload) {
  if (payload.size() > kMaxPayloadSize) {
    throw std::runtime_error("save state is too large");
  }
  ContainerWriter writer(payload.size());
  writer.block(payload);
  return writer.finish(format, cartridge_id);
}

ContainerWriter::ContainerWriter(size_t payload_size) {
  // An oversized hint is capped here; finish() is what rejects a payload that is really too big.
  reserve(kContainerOverhead + std::min(payload_size, kMaxPayloadSize));
  bytes_.resize(kHeaderSize);
}

std::vector<uint8_t> ContainerWriter::finish(uint32_t format, uint32_t cartridge_id) {
  try {
    finish_container(*this, 0, format, cartridge_id);
  } catch (...) {
    bytes_.clear();
    throw;
  }
  return take_bytes();
}

NestedContainer::NestedContainer(Writer& writer) : writer_(writer), start_(writer.size()) {
  writer_.block(std::array<uint8_t, 4 + kHeaderSize>{});
}

void NestedContainer::finish(uint32_t format, uint32_t cartridge_id) {
  finish_container(writer_, start_ + 4, format, cartridge_id);
  Writer count;
  // The count leaves out its own 4 bytes: a 100-byte payload gives 124.
  count(static_cast<uint32_t>(writer_.size() - start_ - 4));
  writer_.patch(start_, count.bytes());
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
  // The size check above keeps this subtraction from wrapping below zero.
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
