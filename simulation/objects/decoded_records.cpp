/*
 * Keeps, for each slot, the bytes last decoded and the object they produced, and answers from that
 * whether a new decode or encode can be skipped. remember fills an entry; the two comparisons and
 * recall only read it. Layout and both sizes must match before bytes are compared or copied, and
 * the leading link bytes take no part in either.
 */
#include "simulation/objects/decoded_records.h"

#include <algorithm>

namespace zorvane::simulation {

namespace {

// The lower bound lets callers step over the link bytes without passing the end of the base
// record.
bool fits(std::span<const uint8_t> base, std::span<const uint8_t> extended) {
  return base.size() >= kRecordLinkBytes && base.size() <= DecodedRecords::kMaxBaseBytes &&
         extended.size() <= DecodedRecords::kMaxExtendedBytes;
}

}  // namespace

bool DecodedRecords::unchanged(uint16_t handle, const GameObject& object, ObjectMemoryLayout layout,
                               std::span<const uint8_t> base,
                               std::span<const uint8_t> extended) const {
  // The byte check must come first: it rejects a handle outside entries_ before the entry is
  // indexed.
  return bytes_unchanged(handle, layout, base, extended) && entries_[handle].object == object;
}

bool DecodedRecords::bytes_unchanged(uint16_t handle, ObjectMemoryLayout layout,
                                     std::span<const uint8_t> base,
                                     std::span<const uint8_t> extended) const {
  // entries_ is empty until the first remember, so this also answers false before any decode.
  if (handle >= entries_.size() || !fits(base, extended)) return false;
  const Entry& entry = entries_[handle];
  return entry.known && entry.layout == layout && entry.base_size == base.size() &&
         entry.extended_size == extended.size() &&
         std::equal(base.begin() + kRecordLinkBytes, base.end(),
                    entry.base.begin() + kRecordLinkBytes) &&
         std::equal(extended.begin(), extended.end(), entry.extended.begin());
}

bool DecodedRecords::recall(uint16_t handle, const GameObject& object, ObjectMemoryLayout layout,
                            std::span<uint8_t> base, std::span<uint8_t> extended) const {
  if (handle >= entries_.size()) return false;
  const Entry& entry = entries_[handle];
  if (!entry.known || entry.layout != layout || entry.base_size != base.size() ||
      entry.extended_size != extended.size() || !(entry.object == object)) {
    return false;
  }
  // The sizes equal those of an entry that passed fits, so both copies stay in bounds. The
  // caller's link bytes are left as they were.
  std::copy(entry.base.begin() + kRecordLinkBytes, entry.base.begin() + entry.base_size,
            base.begin() + kRecordLinkBytes);
  std::copy_n(entry.extended.begin(), entry.extended_size, extended.begin());
  return true;
}

void DecodedRecords::remember(uint16_t handle, const GameObject& object, ObjectMemoryLayout layout,
                              std::span<const uint8_t> base, std::span<const uint8_t> extended) {
  if (handle >= slots_) return;
  if (entries_.empty()) entries_.resize(slots_);
  Entry& entry = entries_[handle];
  // A record of unsupported size clears known, so the slot's older result cannot be taken for the
  // latest decode.
  entry.known = fits(base, extended);
  if (!entry.known) return;
  entry.layout = layout;
  entry.base_size = base.size();
  entry.extended_size = extended.size();
  entry.object = object;
  std::copy(base.begin(), base.end(), entry.base.begin());
  std::copy(extended.begin(), extended.end(), entry.extended.begin());
}

}  // namespace zorvane::simulation
