// Face command streams and BSP trees: the polygons of a shape and their drawing order.
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "assets/rom_image.h"
#include "assets/shape_decoder.h"
#include "assets/shape_relative.h"

namespace zorvane::assets {

namespace {

// Counts commands, not bytes or faces: a visibility command with 200 records counts once.
constexpr int kFaceCommandLimit = 65536;
constexpr int kFaceListRecordLimit = 4096;
// A damaged tree may chain or share nodes across the whole cartridge; the walk keeps its own
// stack (no recursion to overflow) and gives up after as many elements as the face stream may
// hold commands.
constexpr int kBspElementLimit = 65536;

// Opens a group in the face stream and also stands at the head of each face list a BSP tree points
// to.
constexpr uint8_t kFaceGroup = 0x14;
constexpr uint8_t kLeaveGroup = 0xFE;
constexpr uint8_t kVisibility = 0x30;
constexpr uint8_t kPointFace = 0x50;
constexpr uint8_t kPointFaceWithId = 0x54;
constexpr uint8_t kBspTree = 0x3C;
constexpr uint8_t kBspNode = 0x28;
constexpr uint8_t kBspLeaf = 0x44;

// The count byte doubles as the record's opcode. The range 2 to 12 overlaps none of the opcodes in
// decode_faces, so inside a group the two cannot be confused.
bool is_face_count(uint8_t byte) {
  return byte >= 2 && byte <= 12;
}

[[noreturn]] void throw_unterminated_faces() {
  throw std::runtime_error("face command stream did not terminate");
}

}  // namespace

// Nodes and face lists are remembered in separate sets. The sets live for one decode, which keeps
// the decoder itself unchanged and usable from several threads.
struct ShapeDecoder::FaceWalk {
  std::unordered_set<uint32_t> visited_elements;
  std::unordered_set<uint32_t> read_lists;
};

// A face record after its count byte: id, colour, three normal bytes, `count` vertex indices.
uint32_t ShapeDecoder::read_face(uint32_t address, uint8_t count, Face& face) const {
  const RomImage& rom = *rom_;
  // A two-vertex record has its id byte skipped and gets -1. Other ids are sign-extended, so a
  // byte of 0xFF also gives -1.
  face.id = count == 2 ? int16_t{-1} : int16_t{static_cast<int8_t>(rom.read8(address))};
  face.colour = rom.read8(address + 1);
  face.normal_x = static_cast<int8_t>(rom.read8(address + 2));
  face.normal_y = static_cast<int8_t>(rom.read8(address + 3));
  face.normal_z = static_cast<int8_t>(rom.read8(address + 4));
  face.vertices.resize(count);
  for (uint32_t i = 0; i < count; ++i) face.vertices[i] = rom.read8(address + 5 + i);
  // The address just past the last index, where the next record's count byte is expected: a face
  // of 4 vertices ends 9 bytes on.
  return address + 5 + count;
}

void ShapeDecoder::decode_faces(Shape& shape) const {
  const RomImage& rom = *rom_;
  uint32_t address = shape.header.faces;
  bool in_group = false;
  for (int command = 0; command < kFaceCommandLimit; ++command) {
    const uint8_t opcode = rom.read8(address);
    // Count bytes are valid only between a group's start and its leave opcode; elsewhere the same
    // byte reaches the default case and throws.
    if (in_group && is_face_count(opcode)) {
      address = read_face(address + 1, opcode, shape.faces.emplace_back());
      continue;
    }
    switch (opcode) {
      case kFaceGroup:
        in_group = true;
        ++address;
        break;
      case kLeaveGroup:
        in_group = false;
        ++address;
        break;
      case 0x00:
      case 0x48:
      case 0xFF:
        return;
      case 0x40:
        ++address;
        break;
      case kVisibility: {
        const uint8_t count = rom.read8(address + 1);
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t record = address + 2 + 3 * i;
          shape.visibility.push_back(
              {{rom.read8(record), rom.read8(record + 1), rom.read8(record + 2)}});
        }
        // Opcode, count byte and three bytes per record: a count of 2 moves on by 8, a count of 0
        // by 2.
        address += 2 + 3u * count;
        break;
      }
      case kPointFace:
      case kPointFaceWithId: {
        Face& face = shape.faces.emplace_back();
        // The form with an id has one more byte before the vertex index. Moving the operand past
        // it lets both forms share the reads below, for total lengths of 4 and 5 bytes.
        uint32_t operand = address + 1;
        if (opcode == kPointFaceWithId) {
          face.point_id = rom.read8(operand++);
          face.id = static_cast<int8_t>(face.point_id);
        }
        face.is_point = 1;
        face.vertices = {rom.read8(operand)};
        face.colour = rom.read8(operand + 1);
        face.point_extra = rom.read8(operand + 2);
        address = operand + 3;
        break;
      }
      // The tree replaces the rest of the stream: its root follows the opcode directly, and no
      // command after it is read.
      case kBspTree: {
        shape.bsp_root = address + 1;
        FaceWalk walk;
        walk_bsp(shape, walk);
        return;
      }
      case kBspNode:
      case kBspLeaf:
        throw std::runtime_error("BSP face streams are not decoded yet");
      default:
        throw std::runtime_error("unsupported face opcode " + std::to_string(opcode));
    }
  }
  throw_unterminated_faces();
}

// Depth first, front child before back child, each address once (shared or cyclic subtrees are
// walked a single time).
void ShapeDecoder::walk_bsp(Shape& shape, FaceWalk& walk) const {
  const RomImage& rom = *rom_;
  std::vector<uint32_t> pending = {shape.bsp_root};
  int elements = 0;
  while (!pending.empty()) {
    const uint32_t address = pending.back();
    pending.pop_back();
    // Tested before the limit, so a repeated address costs nothing and only distinct elements
    // count.
    if (!walk.visited_elements.insert(address).second) continue;
    if (++elements > kBspElementLimit) throw_unterminated_faces();
    const uint8_t opcode = rom.read8(address);
    switch (opcode) {
      case kBspNode: {
        BspNode node;
        node.address = address;
        node.parameter = rom.read8(address + 1);
        node.faces = relative_target(rom, address + 2);
        // The front child has no pointer: it follows the five-byte node directly.
        node.front = address + 5;
        const uint8_t back = rom.read8(address + 4);
        // The offset is unsigned and counts from its own byte, so a back child lies after its
        // node: a node at $059000 with offset 0x20 has it at $059024. Offset 0 means no back
        // child.
        node.back = back == 0 ? 0 : address + 4 + back;
        shape.bsp_nodes.push_back(node);
        read_face_list(shape, walk, node.faces);
        // The stack is last in, first out, so the back child goes in first and the whole front
        // subtree is walked before it.
        if (node.back != 0) pending.push_back(node.back);
        pending.push_back(node.front);
        break;
      }
      case kBspLeaf: {
        const BspLeaf leaf{address, relative_target(rom, address + 1)};
        shape.bsp_leaves.push_back(leaf);
        read_face_list(shape, walk, leaf.faces);
        break;
      }
      // A leaf without faces: it is recorded with a face address of 0 and no list is read.
      case 0x00:
      case 0x40:
      case 0x48:
        shape.bsp_leaves.push_back({address, 0});
        break;
      default:
        throw std::runtime_error("invalid BSP control opcode " + std::to_string(opcode));
    }
  }
}

void ShapeDecoder::read_face_list(Shape& shape, FaceWalk& walk, uint32_t address) const {
  // Nodes and leaves may share a list. Its faces are added once, and each user finds them through
  // the batch address, which equals its own faces field.
  if (!walk.read_lists.insert(address).second) return;
  const RomImage& rom = *rom_;
  if (rom.read8(address) != kFaceGroup) {
    throw std::runtime_error("BSP face pointer does not reference a Faces command");
  }
  FaceBatch batch;
  batch.address = address;
  uint32_t record = address + 1;
  for (int count = 0;; ++count) {
    // Tested before the byte is read, so the longest accepted list has 4095 records and then its
    // end byte.
    if (count == kFaceListRecordLimit) throw std::runtime_error("BSP face list did not terminate");
    const uint8_t byte = rom.read8(record);
    if (byte == 0xFE || byte == 0xFF) break;
    if (!is_face_count(byte)) throw std::runtime_error("invalid face record in BSP face list");
    record = read_face(record + 1, byte, batch.faces.emplace_back());
  }
  // The batch is complete before the shape is touched, so a bad record adds none of its list. The
  // copy has to come before the move below, which empties the batch.
  shape.faces.insert(shape.faces.end(), batch.faces.begin(), batch.faces.end());
  shape.face_batches.push_back(std::move(batch));
}

}  // namespace zorvane::assets
