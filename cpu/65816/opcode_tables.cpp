// The six dispatch rows, built at compile time from the opcode grid: each (row, opcode) pair
// becomes one handler instance of an instruction family and an addressing mode at the row's
// register widths.
#include <type_traits>
#include <utility>

#include "cpu/65816/addressing_modes.h"
#include "cpu/65816/opcode_grid.h"
#include "cpu/65816/ops_control.h"
#include "cpu/65816/ops_memory.h"
#include "cpu/65816/wdc65c816.h"

namespace {

// The addressing template of a grid mode. kWrap selects the emulation variants of the direct-page
// modes that have one; kPageCrossOnly picks the read or write form of the indexed modes.
template <AddrMode kMode, typename A, typename I, typename T, bool kWrap, bool kPageCrossOnly>
struct AddrSelect {
  using type = void;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kImmediate, A, I, T, W, P> {
  using type = AddrImm<A, I, T>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAccumulator, A, I, T, W, P> {
  using type = AddrA<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirect, A, I, T, W, P> {
  using type = AddrDirect<A, I, W>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectX, A, I, T, W, P> {
  using type = AddrDirectX<A, I, W>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectY, A, I, T, W, P> {
  using type = AddrDirectY<A, I, W>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirect, A, I, T, W, P> {
  using type = AddrDirectIndirect<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectX, A, I, T, W, P> {
  using type = AddrDirectIndirectX<A, I, W>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectY, A, I, T, W, P> {
  using type = AddrDirectIndirectY<A, I, P, W>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectLong, A, I, T, W, P> {
  using type = AddrDirectIndirectLong<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kDirectIndirectLongY, A, I, T, W, P> {
  using type = AddrDirectIndirectLongY<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsolute, A, I, T, W, P> {
  using type = AddrAbs<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteX, A, I, T, W, P> {
  using type = AddrAbsX<A, I, P>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteY, A, I, T, W, P> {
  using type = AddrAbsY<A, I, P>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteLong, A, I, T, W, P> {
  using type = AddrAbsLong<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kAbsoluteLongX, A, I, T, W, P> {
  using type = AddrAbsLongX<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kStackRelative, A, I, T, W, P> {
  using type = AddrStack<A, I>;
};
template <typename A, typename I, typename T, bool W, bool P>
struct AddrSelect<AddrMode::kStackRelativeIndirectY, A, I, T, W, P> {
  using type = AddrStackY<A, I>;
};

// One handler: the grid entry of (row, opcode) with the row's widths.
template <uint32_t kRow, uint32_t kOpcode>
struct Instruction {
  static constexpr GridEntry kEntry = RowGrid(kRow)[kOpcode];
  static constexpr bool kEmulation = kRow >= kRowEmulation;
  using A = std::conditional_t<RowHasWideAccumulator(kRow), uint16_t, uint8_t>;
  using I = std::conditional_t<RowHasWideIndex(kRow), uint16_t, uint8_t>;
  // Read form (loads, logic, compare, arithmetic) and write form (stores, read-modify-write).
  using Read = typename AddrSelect<kEntry.mode, A, I, A, kEmulation, true>::type;
  using ReadIndex = typename AddrSelect<kEntry.mode, A, I, I, kEmulation, true>::type;
  using Write = typename AddrSelect<kEntry.mode, A, I, A, kEmulation, false>::type;

  static void Exec(WDC65C816* cpu) {
    constexpr Op op = kEntry.op;
    // Memory operations.
    if constexpr (op == Op::kLda) OpLoad<Read, LdaImpl, A>::Exec(cpu);
    else if constexpr (op == Op::kLdx) OpLoad<ReadIndex, LdxImpl, I>::Exec(cpu);
    else if constexpr (op == Op::kLdy) OpLoad<ReadIndex, LdyImpl, I>::Exec(cpu);
    else if constexpr (op == Op::kSta) OpStore<Write, StaImpl, A>::Exec(cpu);
    else if constexpr (op == Op::kStx) OpStore<Write, StxImpl, I>::Exec(cpu);
    else if constexpr (op == Op::kSty) OpStore<Write, StyImpl, I>::Exec(cpu);
    else if constexpr (op == Op::kStz && kEntry.mode == AddrMode::kAbsoluteX)
      STZ<AddrAbsX<A, I, false, false>>::Exec(cpu);
    else if constexpr (op == Op::kStz) STZ<Write>::Exec(cpu);
    else if constexpr (op == Op::kAsl) OpAsl<Write>::Exec(cpu);
    else if constexpr (op == Op::kLsr) OpLsr<Write>::Exec(cpu);
    else if constexpr (op == Op::kRol) OpRol<Write>::Exec(cpu);
    else if constexpr (op == Op::kRor) OpRor<Write>::Exec(cpu);
    else if constexpr (op == Op::kInc && kEntry.mode == AddrMode::kAccumulator)
      IncDecReg<RegA, 1, A>::Exec(cpu);
    else if constexpr (op == Op::kDec && kEntry.mode == AddrMode::kAccumulator)
      IncDecReg<RegA, -1, A>::Exec(cpu);
    else if constexpr (op == Op::kInc) OpIncMem<Write>::Exec(cpu);
    else if constexpr (op == Op::kDec) OpDecMem<Write>::Exec(cpu);
    else if constexpr (op == Op::kOra) OpAlu<Read, OrImpl>::Exec(cpu);
    else if constexpr (op == Op::kAnd) OpAlu<Read, AndImpl>::Exec(cpu);
    else if constexpr (op == Op::kEor) OpAlu<Read, XorImpl>::Exec(cpu);
    else if constexpr (op == Op::kCmp) OpCmp<Read>::Exec(cpu);
    else if constexpr (op == Op::kCpx) OpCpx<ReadIndex>::Exec(cpu);
    else if constexpr (op == Op::kCpy) OpCpy<ReadIndex>::Exec(cpu);
    else if constexpr (op == Op::kBit && kEntry.mode == AddrMode::kImmediate)
      OpBitImm<Read>::Exec(cpu);
    else if constexpr (op == Op::kBit) OpBit<Read>::Exec(cpu);
    else if constexpr (op == Op::kTsb) OpTsb<Write>::Exec(cpu);
    else if constexpr (op == Op::kTrb) OpTrb<Write>::Exec(cpu);
    else if constexpr (op == Op::kAdc) OpAdc<Read>::Exec(cpu);
    else if constexpr (op == Op::kSbc) OpSbc<Read>::Exec(cpu);
    // Branches, jumps, calls and returns.
    else if constexpr (op == Op::kBpl) CondBranch<BplImpl>::Exec(cpu);
    else if constexpr (op == Op::kBmi) CondBranch<BmiImpl>::Exec(cpu);
    else if constexpr (op == Op::kBvc) CondBranch<BvcImpl>::Exec(cpu);
    else if constexpr (op == Op::kBvs) CondBranch<BvsImpl>::Exec(cpu);
    else if constexpr (op == Op::kBra) CondBranch<BraImpl>::Exec(cpu);
    else if constexpr (op == Op::kBcc) CondBranch<BccImpl>::Exec(cpu);
    else if constexpr (op == Op::kBcs) CondBranch<BcsImpl>::Exec(cpu);
    else if constexpr (op == Op::kBne) CondBranch<BneImpl>::Exec(cpu);
    else if constexpr (op == Op::kBeq) CondBranch<BeqImpl>::Exec(cpu);
    else if constexpr (op == Op::kBrl) BRL::Exec(cpu);
    else if constexpr (op == Op::kJmp && kEntry.mode == AddrMode::kAbsolute)
      JmpImpl<JmpAddrModeAbs, false>::Exec(cpu);
    else if constexpr (op == Op::kJmp && kEntry.mode == AddrMode::kAbsoluteIndirect)
      JmpImpl<JmpAddrModeInd<false>, false>::Exec(cpu);
    else if constexpr (op == Op::kJmpPageWrap) JmpImpl<JmpAddrModeInd<true>, false>::Exec(cpu);
    else if constexpr (op == Op::kJmp) JmpImpl<JmpAddrModeIndAbsX, false>::Exec(cpu);
    else if constexpr (op == Op::kJml && kEntry.mode == AddrMode::kAbsoluteLong)
      JmpImpl<JmpAddrModeAbsLong, true>::Exec(cpu);
    else if constexpr (op == Op::kJml) JmpImpl<JmpAddrModeIndLong, true>::Exec(cpu);
    else if constexpr (op == Op::kJsr && kEntry.mode == AddrMode::kAbsolute)
      JsrImpl<JmpAddrModeAbs, false>::Exec(cpu);
    else if constexpr (op == Op::kJsr) JsrImpl<JmpAddrModeIndAbsX, false>::Exec(cpu);
    else if constexpr (op == Op::kJsl) JsrImpl<JmpAddrModeAbsLong, true>::Exec(cpu);
    else if constexpr (op == Op::kRts) RtsImpl::Exec(cpu);
    else if constexpr (op == Op::kRtl) RtlImpl::Exec(cpu);
    else if constexpr (op == Op::kRti) RTI::Exec(cpu);
    else if constexpr (op == Op::kBrk) BRK::Exec(cpu);
    else if constexpr (op == Op::kCop) COP::Exec(cpu);
    // Stack.
    else if constexpr (op == Op::kPha) PhaImpl<A>::Exec(cpu);
    else if constexpr (op == Op::kPhx) PhxImpl<I>::Exec(cpu);
    else if constexpr (op == Op::kPhy) PhyImpl<I>::Exec(cpu);
    else if constexpr (op == Op::kPhd) PhdImpl::Exec(cpu);
    else if constexpr (op == Op::kPla) PlaImpl<A>::Exec(cpu);
    else if constexpr (op == Op::kPlx) PlxImpl<I>::Exec(cpu);
    else if constexpr (op == Op::kPly) PlyImpl<I>::Exec(cpu);
    else if constexpr (op == Op::kPld) PldImpl::Exec(cpu);
    else if constexpr (op == Op::kPhp) PHP::Exec(cpu);
    else if constexpr (op == Op::kPlp) PLP::Exec(cpu);
    else if constexpr (op == Op::kPhk) PHK::Exec(cpu);
    else if constexpr (op == Op::kPhb) PHB::Exec(cpu);
    else if constexpr (op == Op::kPlb) PLB::Exec(cpu);
    else if constexpr (op == Op::kPea) PEA::Exec(cpu);
    else if constexpr (op == Op::kPei) PEI::Exec(cpu);
    else if constexpr (op == Op::kPer) PER::Exec(cpu);
    // Transfers and register increments.
    else if constexpr (op == Op::kTsc) MoveReg<RegS, RegA, uint16_t>::Exec(cpu);
    else if constexpr (op == Op::kTcd) MoveReg<RegA, RegD, uint16_t>::Exec(cpu);
    else if constexpr (op == Op::kTdc) MoveReg<RegD, RegA, uint16_t>::Exec(cpu);
    else if constexpr (op == Op::kTxa) MoveReg<RegX, RegA, A>::Exec(cpu);
    else if constexpr (op == Op::kTya) MoveReg<RegY, RegA, A>::Exec(cpu);
    else if constexpr (op == Op::kTxy) MoveReg<RegX, RegY, I>::Exec(cpu);
    else if constexpr (op == Op::kTyx) MoveReg<RegY, RegX, I>::Exec(cpu);
    else if constexpr (op == Op::kTay) MoveReg<RegA, RegY, I>::Exec(cpu);
    else if constexpr (op == Op::kTax) MoveReg<RegA, RegX, I>::Exec(cpu);
    else if constexpr (op == Op::kTsx) MoveReg<RegS, RegX, I>::Exec(cpu);
    else if constexpr (op == Op::kTcs) TCS<kEmulation>::Exec(cpu);
    else if constexpr (op == Op::kTxs) TXS<kEmulation>::Exec(cpu);
    else if constexpr (op == Op::kXba) XBA::Exec(cpu);
    else if constexpr (op == Op::kInx) IncDecReg<RegX, 1, I>::Exec(cpu);
    else if constexpr (op == Op::kIny) IncDecReg<RegY, 1, I>::Exec(cpu);
    else if constexpr (op == Op::kDex) IncDecReg<RegX, -1, I>::Exec(cpu);
    else if constexpr (op == Op::kDey) IncDecReg<RegY, -1, I>::Exec(cpu);
    // Flags and modes.
    else if constexpr (op == Op::kClc) FlagOp<FlagAction::kClearCarry>::Exec(cpu);
    else if constexpr (op == Op::kSec) FlagOp<FlagAction::kSetCarry>::Exec(cpu);
    else if constexpr (op == Op::kCli) FlagOp<FlagAction::kClearI>::Exec(cpu);
    else if constexpr (op == Op::kSei) FlagOp<FlagAction::kSetI>::Exec(cpu);
    else if constexpr (op == Op::kClv) FlagOp<FlagAction::kClearV>::Exec(cpu);
    else if constexpr (op == Op::kCld) FlagOp<FlagAction::kClearD>::Exec(cpu);
    else if constexpr (op == Op::kSed) FlagOp<FlagAction::kSetD>::Exec(cpu);
    else if constexpr (op == Op::kRep) REP::Exec(cpu);
    else if constexpr (op == Op::kSep) SEP::Exec(cpu);
    else if constexpr (op == Op::kXce) XCE::Exec(cpu);
    // Block moves and the instructions that do nothing.
    else if constexpr (op == Op::kMvn) MVN::Exec(cpu);
    else if constexpr (op == Op::kMvp) MVP::Exec(cpu);
    else if constexpr (op == Op::kWai) WAI::Exec(cpu);
    else if constexpr (op == Op::kStp) STP::Exec(cpu);
    else if constexpr (op == Op::kWdm) OpWDM::Exec(cpu);
    else if constexpr (op == Op::kNop && kEntry.mode == AddrMode::kSkipByte)
      OpNOPImpl<2>::Exec(cpu);
    else if constexpr (op == Op::kNop) OpNOPImpl<1>::Exec(cpu);
    // The NMOS 6502 extras.
    else if constexpr (op == Op::kAnc) n6502::ANC<Read>::Exec(cpu);
    else if constexpr (op == Op::kAlr) n6502::ALR<Read>::Exec(cpu);
    else if constexpr (op == Op::kSax) n6502::SAX<Write>::Exec(cpu);
    else if constexpr (op == Op::kLax) n6502::LAX<Read>::Exec(cpu);
    else static_assert(op == Op::kEmpty, "opcode grid entry without a handler");
  }
};

// An empty 6502-mode slot. The table never holds a null entry: the slot runs as a one-byte
// no-op so that stray code cannot call through an empty pointer.
void EmptySlot6502(WDC65C816* cpu) { cpu->AdvancePc(1); }

template <uint32_t kRow, uint32_t kOpcode>
constexpr WDC65C816::Handler HandlerFor() {
  if constexpr (RowGrid(kRow)[kOpcode].op == Op::kEmpty) {
    return &EmptySlot6502;
  } else {
    return &Instruction<kRow, kOpcode>::Exec;
  }
}

template <uint32_t kRow, size_t... kOpcodes>
constexpr WDC65C816::HandlerRow BuildRow(std::index_sequence<kOpcodes...>) {
  return {HandlerFor<kRow, kOpcodes>()...};
}

template <size_t... kRows>
constexpr std::array<WDC65C816::HandlerRow, kDispatchRowCount> BuildRows(
    std::index_sequence<kRows...>) {
  return {BuildRow<kRows>(std::make_index_sequence<256>())...};
}

}  // namespace

constinit const std::array<WDC65C816::HandlerRow, kDispatchRowCount> WDC65C816::exec_ops =
    BuildRows(std::make_index_sequence<kDispatchRowCount>());
