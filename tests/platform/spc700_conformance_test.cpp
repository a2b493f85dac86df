// Runs the public single-step vectors of the SPC700 (one file per opcode, 100 vectors each)
// against the CPU on flat RAM and compares registers, memory and clocks.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/spc/spc700.h"

namespace {

// Just enough JSON for the vector files: objects, arrays, integers and strings.
struct JsonValue {
  enum class Kind { kNumber, kString, kArray, kObject } kind = Kind::kNumber;
  long long number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue& at(const std::string& key) const {
    static const JsonValue kMissing;
    const auto found = members.find(key);
    return found == members.end() ? kMissing : found->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  bool parse(JsonValue& value) {
    if (!parse_value(value)) return false;
    skip_space();
    return position_ == text_.size();
  }

 private:
  void skip_space() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) {
      ++position_;
    }
  }
  bool take(char expected) {
    skip_space();
    if (position_ >= text_.size() || text_[position_] != expected) return false;
    ++position_;
    return true;
  }
  bool parse_string(std::string& out) {
    if (!take('"')) return false;
    while (position_ < text_.size() && text_[position_] != '"') {
      if (text_[position_] == '\\') ++position_;  // the vectors need no escapes beyond \"
      if (position_ < text_.size()) out.push_back(text_[position_++]);
    }
    return take('"');
  }
  bool parse_value(JsonValue& value) {
    skip_space();
    if (position_ >= text_.size()) return false;
    const char first = text_[position_];
    if (first == '{') {
      value.kind = JsonValue::Kind::kObject;
      ++position_;
      if (take('}')) return true;
      do {
        std::string key;
        if (!parse_string(key) || !take(':') || !parse_value(value.members[key])) return false;
      } while (take(','));
      return take('}');
    }
    if (first == '[') {
      value.kind = JsonValue::Kind::kArray;
      ++position_;
      if (take(']')) return true;
      do {
        value.items.emplace_back();
        if (!parse_value(value.items.back())) return false;
      } while (take(','));
      return take(']');
    }
    if (first == '"') {
      value.kind = JsonValue::Kind::kString;
      return parse_string(value.text);
    }
    char* end = nullptr;
    value.number = std::strtoll(text_.c_str() + position_, &end, 10);
    if (end == text_.c_str() + position_) return false;
    position_ = static_cast<std::size_t>(end - text_.c_str());
    return true;
  }

  const std::string& text_;
  std::size_t position_ = 0;
};

// Flat memory: the register page is plain RAM here, so every vector's setup applies.
class FlatMemory final : public tavi_spc::Spc700Io {
 public:
  std::uint8_t read_io(std::uint16_t address) override { return ram[address]; }
  void write_io(std::uint16_t address, std::uint8_t value) override { ram[address] = value; }
  std::array<std::uint8_t, 0x10000> ram{};
};

tavi_spc::Spc700Registers registers_of(const JsonValue& state) {
  tavi_spc::Spc700Registers registers;
  registers.pc = static_cast<std::uint16_t>(state.at("pc").number);
  registers.a = static_cast<std::uint8_t>(state.at("a").number);
  registers.x = static_cast<std::uint8_t>(state.at("x").number);
  registers.y = static_cast<std::uint8_t>(state.at("y").number);
  registers.sp = static_cast<std::uint8_t>(state.at("sp").number);
  registers.psw = static_cast<std::uint8_t>(state.at("psw").number);
  return registers;
}

std::string describe(const tavi_spc::Spc700Registers& r) {
  std::ostringstream out;
  out << std::hex << "pc=" << r.pc << " a=" << int{r.a} << " x=" << int{r.x} << " y=" << int{r.y}
      << " sp=" << int{r.sp} << " psw=" << int{r.psw};
  return out.str();
}

// Returns an empty string when the vector passes, else what differs.
std::string run_vector(const JsonValue& vector, int opcode) {
  FlatMemory memory;
  tavi_spc::Spc700 cpu(memory.ram.data(), &memory);
  const JsonValue& initial = vector.at("initial");
  const JsonValue& expected = vector.at("final");
  cpu.registers() = registers_of(initial);
  for (const JsonValue& cell : initial.at("ram").items) {
    memory.ram[cell.items.at(0).number & 0xFFFF] =
        static_cast<std::uint8_t>(cell.items.at(1).number);
  }
  const int clocks = cpu.step();

  std::ostringstream failure;
  const tavi_spc::Spc700Registers want = registers_of(expected);
  const tavi_spc::Spc700Registers& got = cpu.registers();
  if (got.pc != want.pc || got.a != want.a || got.x != want.x || got.y != want.y ||
      got.sp != want.sp || got.psw != want.psw) {
    failure << " registers " << describe(got) << " want " << describe(want) << ";";
  }
  for (const JsonValue& cell : expected.at("ram").items) {
    const auto address = static_cast<std::uint16_t>(cell.items.at(0).number);
    const int byte = static_cast<int>(cell.items.at(1).number);
    if (memory.ram[address] != byte) {
      failure << std::hex << " ram[" << address << "]=" << int{memory.ram[address]} << " want "
              << byte << ";";
    }
  }
  // SLEEP ($EF) and STOP ($FF) halt for good on this chip (there are no interrupts to wake it);
  // their recorded count is only where the recording stopped, so it is not compared.
  const bool halts = opcode == 0xEF || opcode == 0xFF;
  if (!halts && clocks != vector.at("cycles").number) {
    failure << std::dec << " clocks " << clocks << " want " << vector.at("cycles").number << ";";
  }
  return failure.str();
}

// CTest runs in the project root; the shared data sits beside it when the variable is lost.
std::filesystem::path testdata_dir() {
  const char* root = std::getenv("ZORVANE_TESTDATA_DIR");
  return root != nullptr ? std::filesystem::path(root)
                         : std::filesystem::path("../shared/testdata");
}

TEST(Spc700Conformance, EveryOpcodeMatchesTheSingleStepVectors) {
  const std::filesystem::path folder = testdata_dir() / "spc700";
  if (!std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "SPC700 vectors not found (ZORVANE_TESTDATA_DIR/spc700)";
  }
  int run = 0;
  int passed = 0;
  int missing_files = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x.jsonl", opcode);
    std::ifstream file(folder / name);
    if (!file) {
      ++missing_files;
      ADD_FAILURE() << "missing vector file " << name;
      continue;
    }
    int reported = 0;
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty()) continue;
      JsonValue vector;
      ASSERT_TRUE(JsonReader(line).parse(vector)) << name << ": unreadable line " << line;
      ++run;
      const std::string failure = run_vector(vector, opcode);
      if (failure.empty()) {
        ++passed;
      } else if (reported++ < 3) {
        ADD_FAILURE() << vector.at("name").text << ":" << failure;
      }
    }
  }
  std::printf("SPC700 vectors: run %d, passed %d, files missing %d\n", run, passed, missing_files);
  EXPECT_EQ(run, 25600);
  EXPECT_EQ(passed, run);
}

}  // namespace
