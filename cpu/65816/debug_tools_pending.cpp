// Placeholders for the debug tools' per-opcode disassembly table and assembler, which are built
// from the opcode grid by the debug tools; until then every slot is empty and no assembler exists.
#include "cpu/65816/wdc65c816.h"

const std::array<std::array<DisassembleFn, 256>, kDispatchRowCount> disassemble_fns{};

Assembler* CreateWdc65816Assembler() {
  return nullptr;
}
