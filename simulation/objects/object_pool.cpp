/*
 * Chains numbered slots into a doubly linked active list and a singly linked free list, with 0
 * ending both. Allocating takes the head of the free list and splices it into the active one;
 * removing does the reverse. Each change to the links must end in refresh_lists, because the array
 * views handed to callers are copies of the chains. restore_lists goes the other way and rebuilds
 * the links from two arrays.
 */
#include "simulation/objects/object_pool.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace zorvane::simulation {

ObjectPool::ObjectPool(size_t capacity, ObjectMemoryLayout layout)
    : capacity_(capacity), layout_(layout) {
  if (capacity == 0 || capacity > kMaxCapacity) {
    throw std::invalid_argument("object pool capacity is outside the supported range");
  }
  rebuild_free_list();
}

void ObjectPool::rebuild_free_list() {
  for (size_t h = 1; h <= capacity_; ++h) {
    // Capacity 3 gives 1, 2, 3, then 0, so a fresh pool hands out handles in ascending order.
    free_next_[h] = h < capacity_ ? static_cast<uint16_t>(h + 1) : 0;
  }
  free_head_ = 1;
  refresh_lists();
}

void ObjectPool::refresh_lists() {
  active_list_.size = 0;
  for (uint16_t h = active_head_; h != 0; h = slots_[h].next) {
    active_list_.ids[active_list_.size++] = h;
  }
  free_list_.size = 0;
  for (uint16_t h = free_head_; h != 0; h = free_next_[h]) free_list_.ids[free_list_.size++] = h;
}

// The active head must be zero before rebuild_free_list, which ends by walking the active chain as
// well.
void ObjectPool::reset() {
  slots_.fill(Slot{});
  free_next_.fill(0);
  active_head_ = 0;
  active_count_ = 0;
  rebuild_free_list();
}

uint16_t ObjectPool::allocate_after(uint16_t after) {
  if (free_head_ == 0) return 0;
  if (after != 0 && !is_active(after)) return 0;

  const uint16_t h = free_head_;
  free_head_ = free_next_[h];
  free_next_[h] = 0;

  Slot& slot = slots_[h];
  slot = Slot{};
  slot.active = true;
  // Incrementing first makes 1 the lowest generation, leaving 0 to mean "not active" in
  // generation().
  generations_[h] = ++generation_counter_;

  if (after != 0) {
    slot.previous = after;
    // The successor is read before `after` is relinked. Inserting 2 after 5 in 5, 7 gives 5, 2, 7.
    slot.next = slots_[after].next;
    slots_[after].next = h;
    if (slot.next != 0) slots_[slot.next].previous = h;
  } else {
    slot.next = active_head_;
    if (active_head_ != 0) slots_[active_head_].previous = h;
    active_head_ = h;
  }
  ++active_count_;
  refresh_lists();
  return h;
}

bool ObjectPool::remove(uint16_t handle) {
  if (!is_active(handle)) return false;

  // Nothing may keep naming the object once its slot can be reused.
  for (uint16_t h = active_head_; h != 0; h = slots_[h].next) {
    GameObject& object = slots_[h].object;
    for (uint16_t* field : {&object.linked_object, &object.immune_object, &object.collision_object,
                            &object.fire_object}) {
      if (*field == handle) *field = 0;
    }
  }

  // This is a reference into the slot, so both neighbours are relinked before the slot is cleared
  // below.
  const Slot& slot = slots_[handle];
  if (slot.previous != 0) {
    slots_[slot.previous].next = slot.next;
  } else {
    active_head_ = slot.next;
  }
  if (slot.next != 0) slots_[slot.next].previous = slot.previous;

  slots_[handle] = Slot{};
  // The freed slot becomes the free head, so the next allocation reuses this handle, under a new
  // generation.
  free_next_[handle] = free_head_;
  free_head_ = handle;
  --active_count_;
  refresh_lists();
  return true;
}

GameObject& ObjectPool::at(uint16_t handle) {
  return const_cast<GameObject&>(std::as_const(*this).at(handle));
}

const GameObject& ObjectPool::at(uint16_t handle) const {
  if (!is_active(handle)) {
    throw std::out_of_range("inactive object handle " + std::to_string(handle));
  }
  return slots_[handle].object;
}

std::vector<uint16_t> ObjectPool::active_handles() const {
  const std::span<const uint16_t> handles = active_list();
  return {handles.begin(), handles.end()};
}

std::vector<uint16_t> ObjectPool::free_handles() const {
  const std::span<const uint16_t> handles = free_list();
  return {handles.begin(), handles.end()};
}

bool ObjectPool::holds_lists(std::span<const uint16_t> active,
                             std::span<const uint16_t> free) const {
  return std::ranges::equal(active, active_list()) && std::ranges::equal(free, free_list());
}

void ObjectPool::restore_lists(std::span<const uint16_t> active, std::span<const uint16_t> free) {
  // With the duplicate and range checks below, this total proves that each slot is named exactly
  // once.
  if (active.size() + free.size() != capacity_) {
    throw std::invalid_argument("restored object lists do not cover every slot");
  }
  // The copy back after a ROM call mostly finds the lists as they were.
  if (holds_lists(active, free)) return;
  std::array<bool, kSlotCount> wanted_active{};
  std::array<bool, kSlotCount> seen{};
  for (const bool to_active : {true, false}) {
    for (const uint16_t h : to_active ? active : free) {
      if (!valid_handle(h) || seen[h]) {
        throw std::invalid_argument("restored object list contains an invalid slot");
      }
      seen[h] = true;
      wanted_active[h] = to_active;
    }
  }

  for (uint16_t h = 1; h <= capacity_; ++h) {
    Slot& slot = slots_[h];
    // Objects active both before and after keep their contents and generation; only their links
    // are rebuilt.
    if (!slot.active && wanted_active[h]) {
      generations_[h] = ++generation_counter_;
    } else if (slot.active && !wanted_active[h]) {
      slot.object = GameObject{};
    }
    slot.next = 0;
    slot.previous = 0;
    slot.active = wanted_active[h];
    free_next_[h] = 0;
  }

  for (size_t i = 0; i < active.size(); ++i) {
    Slot& slot = slots_[active[i]];
    slot.previous = i > 0 ? active[i - 1] : 0;
    slot.next = i + 1 < active.size() ? active[i + 1] : 0;
  }
  // Writing i + 1 < size avoids the wrap that size - 1 would have on an empty list. The last slot
  // keeps the 0 set above: {4, 2} becomes 4, 2, 0.
  for (size_t i = 0; i + 1 < free.size(); ++i) free_next_[free[i]] = free[i + 1];

  active_head_ = active.empty() ? 0 : active.front();
  free_head_ = free.empty() ? 0 : free.front();
  active_count_ = active.size();
  refresh_lists();
}

}  // namespace zorvane::simulation
