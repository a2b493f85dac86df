/*
 * Subtracts the first values of two symbols once their upper 16 bits agree.
 */
#include "assets/background_list.h"

#include <vector>

namespace zorvane::assets {

// A name at the list's very start also yields 0, like a missing one.
uint16_t background_list_offset(const SymbolMap& map, const std::string& name) {
  const std::vector<uint32_t>& lists = map.find("BGLISTS");
  const std::vector<uint32_t>& entry = map.find(name);
  if (lists.empty() || entry.empty() || (lists.front() >> 16) != (entry.front() >> 16)) return 0;
  return static_cast<uint16_t>(entry.front() - lists.front());
}

}  // namespace zorvane::assets
