#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorvane::state {

// A reader never allocates more than this in vectors and maps together, and never reads more
// input than this.
inline constexpr uint64_t kReaderBudget = 67'108'864;
// What one map entry is charged against the budget: at least 40 bytes, and never less than the
// entry really takes (its node, holding the next pointer and the key-value pair, plus one bucket
// pointer at a load factor of one), so the budget holds whatever the value type.
inline constexpr uint64_t kMapEntryCharge = 40;
template <typename Value>
inline constexpr uint64_t kMapEntryChargeOf = std::max<uint64_t>(
    kMapEntryCharge, 2 * sizeof(void*) + sizeof(std::pair<const uint32_t, Value>));

// Records stored as vector elements list their fields through an ADL-found
//   auto state_fields(Record& r) { return std::tie(r.a, r.b); }
// (a template over const and non-const), written and read in that order without padding.
template <typename T>
concept FieldRecord = requires(T& record) {
  state_fields(record);
};

namespace detail {

template <typename T>
struct IsStdArray : std::false_type {};
template <typename T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsU32Map : std::false_type {};
template <typename V>
struct IsU32Map<std::unordered_map<uint32_t, V>> : std::true_type {};

template <typename T>
constexpr bool kIsByte = std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>;

template <typename T>
constexpr bool kIsScalar =
    (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, double>;

template <typename>
constexpr bool kUnsupported = false;

// The 32-bit count written before a vector or map; throws `message` when it does not fit.
uint32_t checked_count(size_t count, const char* message);

[[noreturn]] void throw_truncated();
[[noreturn]] void throw_invalid_boolean();
[[noreturn]] void throw_vector_length();
[[noreturn]] void throw_map_length();
[[noreturn]] void throw_noncanonical_map();

// Where an encoder's bytes go: into a vector, or only counted.
class ByteSink {
 public:
  void put(uint8_t byte) { bytes_.push_back(byte); }
  void append(const uint8_t* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }

 protected:
  std::vector<uint8_t> bytes_;
};

class CountingSink {
 public:
  void put(uint8_t) { ++size_; }
  void append(const uint8_t*, size_t size) { size_ += size; }

 protected:
  size_t size_ = 0;
};

// The encoding, written once for both sinks.
template <typename Sink>
class Encoder : public Sink {
 public:
  template <typename... T>
  void operator()(const T&... fields) {
    (value(fields), ...);
  }

  template <typename T>
  void value(const T& field) {
    using detail::kIsByte;
    if constexpr (std::is_same_v<T, bool>) {
      this->put(field ? 1 : 0);
    } else if constexpr (std::is_enum_v<T>) {
      value(static_cast<std::underlying_type_t<T>>(field));
    } else if constexpr (std::is_same_v<T, double>) {
      value(std::bit_cast<uint64_t>(field));
    } else if constexpr (detail::kIsScalar<T>) {
      auto bits = static_cast<std::make_unsigned_t<T>>(field);
      for (size_t i = 0; i < sizeof(T); ++i) {
        this->put(static_cast<uint8_t>(bits));
        bits = static_cast<decltype(bits)>(bits >> 4 >> 4);
      }
    } else if constexpr (detail::IsStdArray<T>::value) {
      if constexpr (kIsByte<typename T::value_type>) {
        append_block(field.data(), field.size());
      } else {
        for (const auto& element : field) value(element);
      }
    } else if constexpr (detail::IsVector<T>::value) {
      value(detail::checked_count(field.size(), "save-state vector is too large"));
      if constexpr (kIsByte<typename T::value_type>) {
        append_block(field.data(), field.size());
      } else {
        for (const auto& element : field) value(element);
      }
    } else if constexpr (detail::IsOptional<T>::value) {
      value(field.has_value());
      if (field.has_value()) value(*field);
    } else if constexpr (detail::IsU32Map<T>::value) {
      // Ascending keys: equal maps give equal bytes whatever their hash-table history.
      std::vector<uint32_t> keys;
      keys.reserve(field.size());
      for (const auto& entry : field) keys.push_back(entry.first);
      std::sort(keys.begin(), keys.end());
      value(detail::checked_count(keys.size(), "save-state map is too large"));
      for (const uint32_t key : keys) {
        value(key);
        value(field.at(key));
      }
    } else if constexpr (FieldRecord<const T>) {
      std::apply([this](const auto&... fields) { (value(fields), ...); }, state_fields(field));
    } else {
      static_assert(detail::kUnsupported<T>, "type has no save-state encoding");
    }
  }

  // Bytes as they are, without a count: what a byte array writes.
  void block(std::span<const uint8_t> bytes) { this->append(bytes.data(), bytes.size()); }

 private:
  template <typename Byte>
  void append_block(const Byte* data, size_t size) {
    this->append(reinterpret_cast<const uint8_t*>(data), size);
  }
};

}  // namespace detail

// Appends fields little-endian with no names, marks or padding; the owner lists the fields.
class Writer : public detail::Encoder<detail::ByteSink> {
 public:
  // Room for `size` bytes in all, so that a section whose size is known is written without
  // growing the buffer.
  void reserve(size_t size) { bytes_.reserve(size); }
  size_t size() const { return bytes_.size(); }
  // Overwrites bytes already written, from `offset` on: for counts and headers known only once
  // what follows them has been written.
  void patch(size_t offset, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take_bytes() { return std::move(bytes_); }
};

// Takes the same fields as a Writer and only counts the bytes it would write.
class SizeCounter : public detail::Encoder<detail::CountingSink> {
 public:
  size_t size() const { return size_; }
  // Counts `size` bytes written by other means.
  void add(size_t size) { size_ += size; }
};

// Reads fields back in the writer's order. Every read is bounded by the input left and every
// vector or map allocation is charged to a budget first, so damaged input cannot make a load
// allocate more than kReaderBudget. Owners read into scratch objects: a failure may leave a
// destination array partly overwritten.
class Reader {
 public:
  // A smaller budget may be given; a larger one is held to kReaderBudget.
  explicit Reader(std::span<const uint8_t> input, uint64_t budget = kReaderBudget);
  Reader(const uint8_t* data, size_t size) : Reader(std::span<const uint8_t>(data, size)) {}

  template <typename... T>
  void operator()(T&... fields) {
    (value(fields), ...);
  }

  template <typename T>
  void value(T& field) {
    using detail::kIsByte;
    if constexpr (std::is_same_v<T, bool>) {
      const uint8_t byte = take(1)[0];
      if (byte > 1) detail::throw_invalid_boolean();
      field = byte == 1;
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> raw{};
      value(raw);
      field = static_cast<T>(raw);
    } else if constexpr (std::is_same_v<T, double>) {
      uint64_t bits = 0;
      value(bits);
      field = std::bit_cast<double>(bits);
    } else if constexpr (detail::kIsScalar<T>) {
      const uint8_t* bytes = take(sizeof(T));
      std::make_unsigned_t<T> bits = 0;
      for (size_t i = sizeof(T); i-- > 0;) {
        bits = static_cast<decltype(bits)>((bits << 4 << 4) | bytes[i]);
      }
      field = static_cast<T>(bits);
    } else if constexpr (detail::IsStdArray<T>::value) {
      if constexpr (kIsByte<typename T::value_type>) {
        const uint8_t* bytes = take(field.size());
        if (!field.empty()) std::memcpy(field.data(), bytes, field.size());
      } else {
        for (auto& element : field) value(element);
      }
    } else if constexpr (detail::IsVector<T>::value) {
      read_vector(field);
    } else if constexpr (detail::IsOptional<T>::value) {
      bool present = false;
      value(present);
      if (present) {
        typename T::value_type held{};
        value(held);
        field = std::move(held);
      } else {
        field.reset();
      }
    } else if constexpr (detail::IsU32Map<T>::value) {
      read_map(field);
    } else if constexpr (FieldRecord<T>) {
      std::apply([this](auto&... fields) { (value(fields), ...); }, state_fields(field));
    } else {
      static_assert(detail::kUnsupported<T>, "type has no save-state encoding");
    }
  }

  // A byte vector's field (its count, then its bytes) seen in place: the same checks and budget
  // as reading it into a std::vector<uint8_t>, without the copy. The span points into the input.
  std::span<const uint8_t> byte_view() {
    uint32_t count = 0;
    value(count);
    charge(count, 1, remaining_, detail::throw_vector_length);
    if (count == 0) return {};
    return {take(count), count};
  }

  // Raw bytes without a count, as Writer::block writes them: the same encoding as a byte array
  // of that size, read straight into the destination.
  void block(std::span<uint8_t> bytes) {
    const uint8_t* from = take(bytes.size());
    if (!bytes.empty()) std::memcpy(bytes.data(), from, bytes.size());
  }

  // Input bytes not read yet; owners fail with "save state has trailing fields" when it is
  // not 0 after their last field (expect_end does that).
  uint64_t remaining() const { return remaining_; }
  uint64_t budget() const { return budget_; }
  void expect_end() const;

 private:
  // Consumes `count` bytes, or throws "truncated save state" leaving the position unchanged.
  const uint8_t* take(uint64_t count) {
    if (count > remaining_) detail::throw_truncated();
    const uint8_t* bytes = position_;
    position_ += count;
    remaining_ -= count;
    return bytes;
  }

  void charge(uint64_t count, uint64_t unit, uint64_t plausible, void (*fail)()) {
    if (count > plausible || count > budget_ / unit) fail();
    budget_ -= count * unit;
  }

  template <typename Element>
  void read_vector(std::vector<Element>& field) {
    uint32_t count = 0;
    value(count);
    // At least one input byte per element, whatever the element's width.
    charge(count, sizeof(Element), remaining_, detail::throw_vector_length);
    std::vector<Element> fresh;
    if (count != 0) {
      if constexpr (detail::kIsByte<Element>) {
        const uint8_t* bytes = take(count);
        fresh.resize(count);
        std::memcpy(fresh.data(), bytes, count);
      } else {
        fresh.resize(count);
        for (auto& element : fresh) value(element);
      }
    }
    field = std::move(fresh);
  }

  template <typename Value>
  void read_map(std::unordered_map<uint32_t, Value>& field) {
    uint32_t count = 0;
    value(count);
    // A key alone takes four bytes; half the input is a bound no honest map reaches.
    charge(count, kMapEntryChargeOf<Value>, remaining_ / 2, detail::throw_map_length);
    std::unordered_map<uint32_t, Value> fresh;
    fresh.max_load_factor(1.0F);
    fresh.reserve(count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t key = 0;
      value(key);
      if (i != 0 && key <= previous) detail::throw_noncanonical_map();
      Value entry{};
      value(entry);
      fresh.emplace(key, std::move(entry));
      previous = key;
    }
    field = std::move(fresh);
  }

  const uint8_t* position_;
  uint64_t remaining_;
  uint64_t budget_;
};

// The stream instances the object pool, console bridge and map machine are built against.
extern template void detail::Encoder<detail::ByteSink>::value(const std::vector<uint16_t>&);
extern template void detail::Encoder<detail::ByteSink>::value(const std::optional<bool>&);
extern template void detail::Encoder<detail::ByteSink>::value(const std::array<int8_t, 6>&);
extern template void Reader::value(std::vector<uint16_t>&);

}  // namespace zorvane::state
