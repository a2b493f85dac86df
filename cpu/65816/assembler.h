// The 65C816 assembler: numeric operands only, one instruction per statement, register widths
// and modes chosen by directives (.65816, .6502, .DUV, .LONGA ON/OFF, .LONGI ON/OFF).
//
// The core hands out one process-wide instance (WDC65C816::GetAssembler); its mode persists from
// one Assemble call to the next, so a text should set the mode it needs.
#pragma once

#include <memory>

#include "cpu/65816/debug_interface.h"

// A private instance in the initial mode (emulation, 8-bit registers), for tools and tests that
// must not share the process-wide mode.
std::unique_ptr<Assembler> NewWdc65816Assembler();
