/*
 * Looks an id up by linear scan; among duplicates the first entry wins.
 */
#include "resources/resource_set.h"

namespace zorvane::resources {

std::span<const std::uint8_t> find(int id) {
  for (const ResourceEntry& entry : resource_entries()) {
    if (entry.id == id) {
      return entry.bytes();
    }
  }
  return {};
}

}  // namespace zorvane::resources
