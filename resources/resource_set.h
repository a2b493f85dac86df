#pragma once

#include <cstdint>
#include <span>

// The resource set carried inside the program, chosen at build time (see README.md here).
namespace zorvane::resources {

struct ResourceEntry {
  int id;
  std::span<const std::uint8_t> (*bytes)();
};

// Every resource this build carries, by id.
std::span<const ResourceEntry> resource_entries();

// The bytes of resource `id`, or an empty span when this build does not carry it.
std::span<const std::uint8_t> find(int id);

// The text of "revisions.txt": the CRC-32 of every supported retail revision.
std::span<const std::uint8_t> revision_crc_text();

}  // namespace zorvane::resources
