// How a dispatch row is built: each (row, opcode) pair of the opcode grid becomes one handler
// instance of an instruction family and an addressing mode at the row's register widths. Rows
// share an instance wherever the types that matter agree; the linker keeps one copy of each.
#pragma once

#include <type_traits>
#include <utility>

#include "cpu/65816/addressing_modes.h"
#include "cpu/65816/opcode_grid.h"
#include "cpu/65816/opcode_rows.h"
#include "cpu/65816/ops_control.h"
#include "cpu/65816/ops_memory.h"
#include "cpu/65816/wdc65c816.h"

namespace cpu65816_detail {

// The addressing template of a grid mode. kWrap selects the emulation variants of the direct-page
// modes that have one; kPageCrossOnly picks the read or write form of the indexed modes.
template <AddrMode kMode, typename A, typename I, typename T, bool kWrap, bool kPageCrossOnly>
struct AddrSelect {
  using type = void;
};
// Immediate is the one mode that passes T on, because the operand's size follows the register the
// instruction serves. In row 1 (16-bit accumulator, 8-bit index) Read yields AddrImm<uint16_t,
// uint8_t, uint16_t>, while ReadIndex yields AddrImm<uint16_t, uint8_t, uint8_t>. A mode with no
// specialization here falls back to the primary template and yields void, so a handler that needs
// an addressing type cannot be paired with such a mode.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kImmediate, A, I, T, W, P> {
  using type = AddrImm<A, I, T>;
};
// Reached by the shifts and rotates through Write. INC and DEC on the accumulator are caught
// earlier in Instruction::Get and use IncDecReg instead of this type.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAccumulator, A, I, T, W, P> {
  using type = AddrA<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirect, A, I, T, W, P> {
  using type = AddrDirect<A, I, W>;
};
// The index does not bring P in: Read and Write resolve to one type here, unlike the absolute
// indexed modes.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectX, A, I, T, W, P> {
  using type = AddrDirectX<A, I, W>;
};
// Same rule as the X form: W separates emulation from native rows, and P has no effect.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectY, A, I, T, W, P> {
  using type = AddrDirectY<A, I, W>;
};
// W is dropped here, unlike in the two indexed forms of this pointer mode. Rows with equal widths
// therefore share the instance across native mode and emulation.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirect, A, I, T, W, P> {
  using type = AddrDirectIndirect<A, I>;
};
// X takes part before the pointer is fetched, so W matters to where the pointer is read, while P
// is dropped and reads and writes share one type.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectX, A, I, T, W, P> {
  using type = AddrDirectIndirectX<A, I, W>;
};
// The only mode that uses both switches. Note the order: the target takes P before W, the reverse
// of AddrSelect's own parameters. Both are bool, so swapping them would still compile and would
// silently mix up the read/write form with the emulation variant.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectY, A, I, T, W, P> {
  using type = AddrDirectIndirectY<A, I, P, W>;
};
// Neither switch is passed on, so only the register widths tell instances apart.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectLong, A, I, T, W, P> {
  using type = AddrDirectIndirectLong<A, I>;
};
// Indexed, yet without P: the long pointer form has a single type for loads and stores, where the
// 16-bit pointer form above has two.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectLongY, A, I, T, W, P> {
  using type = AddrDirectIndirectLongY<A, I>;
};
// With no index and no direct page there is nothing for P or W to select. LDA and STA in the same
// row therefore name the same addressing type.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsolute, A, I, T, W, P> {
  using type = AddrAbs<A, I>;
};
// P is true for Read and ReadIndex and false for Write, so LDA and STA get different types here.
// STZ in this mode does not use the result: Instruction::Get names AddrAbsX itself, with a fourth
// argument of false.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteX, A, I, T, W, P> {
  using type = AddrAbsX<A, I, P>;
};
// Follows the X form: P alone splits loads from stores, and emulation does not enter the type.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteY, A, I, T, W, P> {
  using type = AddrAbsY<A, I, P>;
};
// The operand carries its own bank, and the type depends on the register widths alone.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteLong, A, I, T, W, P> {
  using type = AddrAbsLong<A, I>;
};
// Unlike the 16-bit absolute indexed modes this one drops P, so a load and a store share one type.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteLongX, A, I, T, W, P> {
  using type = AddrAbsLongX<A, I>;
};
// No emulation variant is selected, so W does not stop rows of equal widths from sharing the
// instance.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kStackRelative, A, I, T, W, P> {
  using type = AddrStack<A, I>;
};
// Y is applied without a read/write distinction: P is dropped, in contrast to the direct-page
// pointer form with Y.
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kStackRelativeIndirectY, A, I, T, W, P> {
  using type = AddrStackY<A, I>;
};

// An empty 6502-mode slot. The table never holds a null entry: the slot runs as a one-byte
// no-op so that stray code cannot call through an empty pointer.
inline void EmptySlot6502(WDC65C816* core) {
  // Handlers start by wrapping the core like this. The program counter still addresses the opcode
  // byte at this point, so operand offsets count from 1 and the final advance covers the whole
  // instruction.
  InstructionBus cpu(core, InstructionBus::kAfterFetch);
  // Without this step the program counter would stay on the same empty slot and the next step
  // would run it again.
  cpu->AdvancePc(1);
}

// The handler of (row, opcode): the family instance of the grid entry at the row's widths. Rows
// share an instance wherever the types that matter agree (PHX in rows 0 and 1, for example).
template <uint32_t kRow, uint32_t kOpcode>
struct Instruction {
  // Has to be a compile-time constant: the mode becomes a template argument of AddrSelect, and the
  // operation drives the if constexpr chain in Get.
  static constexpr GridEntry kEntry = RowGrid(kRow)[kOpcode];
  // The test is >= rather than ==, so the 6502 row that follows the emulation row also takes the
  // wrapping direct-page types and the TCS and TXS forms that hold S in page 1.
  static constexpr bool kEmulation = kRow >= kRowEmulation;
  using A = std::conditional_t<RowHasWideAccumulator(kRow), uint16_t, uint8_t>;
  using I = std::conditional_t<RowHasWideIndex(kRow), uint16_t, uint8_t>;
  // Read form (loads, logic, compare, arithmetic) and write form (stores, read-modify-write).
  using Read = typename AddrSelect<kEntry.mode, A, I, A, kEmulation, true>::type;
  using ReadIndex = typename AddrSelect<kEntry.mode, A, I, I, kEmulation, true>::type;
  using Write = typename AddrSelect<kEntry.mode, A, I, A, kEmulation, false>::type;

  // Maps the grid entry to a function address. Only the matching branch is instantiated, which is
  // why Read or Write may be void for operations that have no addressing type. Order matters where
  // an operation has several forms: the test on a particular mode must come before the general
  // one. If the plain kStz test came first, the kAbsoluteX case would never be chosen, and if
  // plain kJmp came first, every JMP would become the (abs,X) form.
  static constexpr WDC65C816::Handler Get() {
    // For register copies the width argument follows the register written, not the one read. In
    // row 1, TXA is MoveReg<RegX, RegA, uint16_t> and TAX is MoveReg<RegA, RegX, uint8_t>. TSC,
    // TCD and TDC use 16 bits in each row. PHA depends on A alone, so rows 0 and 2 share
    // PhaImpl<uint8_t>.
    constexpr Op op = kEntry.op;
    // Memory operations.
    if constexpr (op == Op::kLda)
      return &OpLoad<Read, LdaImpl, A>::Exec;
    else if constexpr (op == Op::kLdx)
      return &OpLoad<ReadIndex, LdxImpl, I>::Exec;
    else if constexpr (op == Op::kLdy)
      return &OpLoad<ReadIndex, LdyImpl, I>::Exec;
    else if constexpr (op == Op::kSta)
      return &OpStore<Write, StaImpl, A>::Exec;
    else if constexpr (op == Op::kStx)
      return &OpStore<Write, StxImpl, I>::Exec;
    else if constexpr (op == Op::kSty)
      return &OpStore<Write, StyImpl, I>::Exec;
    else if constexpr (op == Op::kStz && kEntry.mode == AddrMode::kAbsoluteX)
      return &STZ<AddrAbsX<A, I, false, false>>::Exec;
    else if constexpr (op == Op::kStz)
      return &STZ<Write>::Exec;
    else if constexpr (op == Op::kAsl)
      return &OpAsl<Write>::Exec;
    else if constexpr (op == Op::kLsr)
      return &OpLsr<Write>::Exec;
    else if constexpr (op == Op::kRol)
      return &OpRol<Write>::Exec;
    else if constexpr (op == Op::kRor)
      return &OpRor<Write>::Exec;
    else if constexpr (op == Op::kInc && kEntry.mode == AddrMode::kAccumulator)
      return &IncDecReg<RegA, 1, A>::Exec;
    else if constexpr (op == Op::kDec && kEntry.mode == AddrMode::kAccumulator)
      return &IncDecReg<RegA, -1, A>::Exec;
    else if constexpr (op == Op::kInc)
      return &OpIncMem<Write>::Exec;
    else if constexpr (op == Op::kDec)
      return &OpDecMem<Write>::Exec;
    else if constexpr (op == Op::kOra)
      return &OpAlu<Read, OrImpl>::Exec;
    else if constexpr (op == Op::kAnd)
      return &OpAlu<Read, AndImpl>::Exec;
    else if constexpr (op == Op::kEor)
      return &OpAlu<Read, XorImpl>::Exec;
    else if constexpr (op == Op::kCmp)
      return &OpCmp<Read>::Exec;
    else if constexpr (op == Op::kCpx)
      return &OpCpx<ReadIndex>::Exec;
    else if constexpr (op == Op::kCpy)
      return &OpCpy<ReadIndex>::Exec;
    else if constexpr (op == Op::kBit && kEntry.mode == AddrMode::kImmediate)
      return &OpBitImm<Read>::Exec;
    else if constexpr (op == Op::kBit)
      return &OpBit<Read>::Exec;
    else if constexpr (op == Op::kTsb)
      return &OpTsb<Write>::Exec;
    else if constexpr (op == Op::kTrb)
      return &OpTrb<Write>::Exec;
    else if constexpr (op == Op::kAdc)
      return &OpAdc<Read>::Exec;
    else if constexpr (op == Op::kSbc)
      return &OpSbc<Read>::Exec;
    // Branches, jumps, calls and returns.
    else if constexpr (op == Op::kBpl)
      return &CondBranch<BplImpl>::Exec;
    else if constexpr (op == Op::kBmi)
      return &CondBranch<BmiImpl>::Exec;
    else if constexpr (op == Op::kBvc)
      return &CondBranch<BvcImpl>::Exec;
    else if constexpr (op == Op::kBvs)
      return &CondBranch<BvsImpl>::Exec;
    else if constexpr (op == Op::kBra)
      return &CondBranch<BraImpl>::Exec;
    else if constexpr (op == Op::kBcc)
      return &CondBranch<BccImpl>::Exec;
    else if constexpr (op == Op::kBcs)
      return &CondBranch<BcsImpl>::Exec;
    else if constexpr (op == Op::kBne)
      return &CondBranch<BneImpl>::Exec;
    else if constexpr (op == Op::kBeq)
      return &CondBranch<BeqImpl>::Exec;
    else if constexpr (op == Op::kBrl)
      return &BRL::Exec;
    else if constexpr (op == Op::kJmp && kEntry.mode == AddrMode::kAbsolute)
      return &JmpImpl<JmpAddrModeAbs, false>::Exec;
    else if constexpr (op == Op::kJmp && kEntry.mode == AddrMode::kAbsoluteIndirect)
      return &JmpImpl<JmpAddrModeInd<false>, false>::Exec;
    else if constexpr (op == Op::kJmpPageWrap)
      return &JmpImpl<JmpAddrModeInd<true>, false>::Exec;
    else if constexpr (op == Op::kJmp)
      return &JmpImpl<JmpAddrModeIndAbsX, false>::Exec;
    else if constexpr (op == Op::kJml && kEntry.mode == AddrMode::kAbsoluteLong)
      return &JmpImpl<JmpAddrModeAbsLong, true>::Exec;
    else if constexpr (op == Op::kJml)
      return &JmpImpl<JmpAddrModeIndLong, true>::Exec;
    else if constexpr (op == Op::kJsr && kEntry.mode == AddrMode::kAbsolute)
      return &JsrImpl<JmpAddrModeAbs, false>::Exec;
    else if constexpr (op == Op::kJsr)
      return &JsrImpl<JmpAddrModeIndAbsX, false>::Exec;
    else if constexpr (op == Op::kJsl)
      return &JsrImpl<JmpAddrModeAbsLong, true>::Exec;
    else if constexpr (op == Op::kRts)
      return &RtsImpl::Exec;
    else if constexpr (op == Op::kRtl)
      return &RtlImpl::Exec;
    else if constexpr (op == Op::kRti)
      return &RTI::Exec;
    else if constexpr (op == Op::kBrk)
      return &BRK::Exec;
    else if constexpr (op == Op::kCop)
      return &COP::Exec;
    // Stack.
    else if constexpr (op == Op::kPha)
      return &PhaImpl<A>::Exec;
    else if constexpr (op == Op::kPhx)
      return &PhxImpl<I>::Exec;
    else if constexpr (op == Op::kPhy)
      return &PhyImpl<I>::Exec;
    else if constexpr (op == Op::kPhd)
      return &PhdImpl::Exec;
    else if constexpr (op == Op::kPla)
      return &PlaImpl<A>::Exec;
    else if constexpr (op == Op::kPlx)
      return &PlxImpl<I>::Exec;
    else if constexpr (op == Op::kPly)
      return &PlyImpl<I>::Exec;
    else if constexpr (op == Op::kPld)
      return &PldImpl::Exec;
    else if constexpr (op == Op::kPhp)
      return &PHP::Exec;
    else if constexpr (op == Op::kPlp)
      return &PLP::Exec;
    else if constexpr (op == Op::kPhk)
      return &PHK::Exec;
    else if constexpr (op == Op::kPhb)
      return &PHB::Exec;
    else if constexpr (op == Op::kPlb)
      return &PLB::Exec;
    else if constexpr (op == Op::kPea)
      return &PEA::Exec;
    else if constexpr (op == Op::kPei)
      return &PEI::Exec;
    else if constexpr (op == Op::kPer)
      return &PER::Exec;
    // Transfers and register increments.
    else if constexpr (op == Op::kTsc)
      return &MoveReg<RegS, RegA, uint16_t>::Exec;
    else if constexpr (op == Op::kTcd)
      return &MoveReg<RegA, RegD, uint16_t>::Exec;
    else if constexpr (op == Op::kTdc)
      return &MoveReg<RegD, RegA, uint16_t>::Exec;
    else if constexpr (op == Op::kTxa)
      return &MoveReg<RegX, RegA, A>::Exec;
    else if constexpr (op == Op::kTya)
      return &MoveReg<RegY, RegA, A>::Exec;
    else if constexpr (op == Op::kTxy)
      return &MoveReg<RegX, RegY, I>::Exec;
    else if constexpr (op == Op::kTyx)
      return &MoveReg<RegY, RegX, I>::Exec;
    else if constexpr (op == Op::kTay)
      return &MoveReg<RegA, RegY, I>::Exec;
    else if constexpr (op == Op::kTax)
      return &MoveReg<RegA, RegX, I>::Exec;
    else if constexpr (op == Op::kTsx)
      return &MoveReg<RegS, RegX, I>::Exec;
    else if constexpr (op == Op::kTcs)
      return &TCS<kEmulation>::Exec;
    else if constexpr (op == Op::kTxs)
      return &TXS<kEmulation>::Exec;
    else if constexpr (op == Op::kXba)
      return &XBA::Exec;
    else if constexpr (op == Op::kInx)
      return &IncDecReg<RegX, 1, I>::Exec;
    else if constexpr (op == Op::kIny)
      return &IncDecReg<RegY, 1, I>::Exec;
    else if constexpr (op == Op::kDex)
      return &IncDecReg<RegX, -1, I>::Exec;
    else if constexpr (op == Op::kDey)
      return &IncDecReg<RegY, -1, I>::Exec;
    // Flags and modes.
    else if constexpr (op == Op::kClc)
      return &FlagOp<FlagAction::kClearCarry>::Exec;
    else if constexpr (op == Op::kSec)
      return &FlagOp<FlagAction::kSetCarry>::Exec;
    else if constexpr (op == Op::kCli)
      return &FlagOp<FlagAction::kClearI>::Exec;
    else if constexpr (op == Op::kSei)
      return &FlagOp<FlagAction::kSetI>::Exec;
    else if constexpr (op == Op::kClv)
      return &FlagOp<FlagAction::kClearV>::Exec;
    else if constexpr (op == Op::kCld)
      return &FlagOp<FlagAction::kClearD>::Exec;
    else if constexpr (op == Op::kSed)
      return &FlagOp<FlagAction::kSetD>::Exec;
    else if constexpr (op == Op::kRep)
      return &REP::Exec;
    else if constexpr (op == Op::kSep)
      return &SEP::Exec;
    else if constexpr (op == Op::kXce)
      return &XCE::Exec;
    // Block moves and the instructions that do nothing.
    else if constexpr (op == Op::kMvn)
      return &MVN::Exec;
    else if constexpr (op == Op::kMvp)
      return &MVP::Exec;
    else if constexpr (op == Op::kWai)
      return &WAI::Exec;
    else if constexpr (op == Op::kStp)
      return &STP::Exec;
    else if constexpr (op == Op::kWdm)
      return &OpWDM::Exec;
    else if constexpr (op == Op::kNop && kEntry.mode == AddrMode::kSkipByte)
      return &OpNOPImpl<2>::Exec;
    else if constexpr (op == Op::kNop)
      return &OpNOPImpl<1>::Exec;
    // The NMOS 6502 extras.
    else if constexpr (op == Op::kAnc)
      return &n6502::ANC<Read>::Exec;
    else if constexpr (op == Op::kAlr)
      return &n6502::ALR<Read>::Exec;
    else if constexpr (op == Op::kSax)
      return &n6502::SAX<Write>::Exec;
    else if constexpr (op == Op::kLax)
      return &n6502::LAX<Read>::Exec;
    else {
      // Instantiated only when none of the tests above matched. A new Op value placed in the grid
      // without a branch in this chain therefore stops the build here rather than turning into a
      // no-op at run time.
      static_assert(op == Op::kEmpty, "opcode grid entry without a handler");
      // Not a template, so empty slots share a single function whatever their row or opcode.
      return &EmptySlot6502;
    }
  }
};

// The index sequence serves only to deduce kOpcodes. Its order fixes the table layout, since
// dispatch relies on the position of an element being its opcode.
template <uint32_t kRow, size_t... kOpcodes>
constexpr WDC65C816::HandlerRow BuildRow(std::index_sequence<kOpcodes...>) {
  // The pack expands in order: element 0 is Instruction<kRow, 0>::Get() and element 255 is
  // Instruction<kRow, 255>::Get(). The row definitions are constinit, so each of these calls must
  // be a constant expression.
  return {Instruction<kRow, kOpcodes>::Get()...};
}

// The form the row files call. The overload above needs a sequence argument, so a call with empty
// parentheses can only select this one.
template <uint32_t kRow>
constexpr WDC65C816::HandlerRow BuildRow() {
  // One index for each value an opcode byte can take, 0 to 255. Passing the sequence selects the
  // other overload, so this is not a recursion.
  return BuildRow<kRow>(std::make_index_sequence<256>());
}

}  // namespace cpu65816_detail
