; Text: the proportional font and the large scaled font built from the demo's 5 by 7 glyphs,
; the messages (radio calls, briefings, planet
; names) and the wingmen's portraits.
.include "zorvane.inc"

.export FONT0WID, FONT0FON, FONT0TRN, FONTDATA, MSCALECHARS, PELLIOMSGS, MESSAGES
.export FACEDATA, PLANETNAMES, SCALEDWARNING, message_address
.exportzp MSG_PLANET_FIRST, MSG_BRIEF_1, MSG_BRIEF_2, MSG_RADIO_1, MSG_RADIO_2, MSG_RADIO_3
.if OV
  .export MESSAGES2, FACEDATA2, FPSTEXT
.endif

.segment "DATA04"

; ---------------------------------------------------------------------------------------------
; The proportional font: twelve rows of 16 pixels per glyph (bit 15 leftmost); the 5 by 7
; glyph sits in rows 2-8. Glyphs 0-9 are the digits. The first pass also numbers the glyphs.
glyph_count .set 0
.macro glyph code, r0, r1, r2, r3, r4, r5, r6
  .ident(.sprintf("glyph_of_%d", code)) = glyph_count
  glyph_count .set glyph_count + 1
  .word 0, 0, r0 << 11, r1 << 11, r2 << 11, r3 << 11, r4 << 11, r5 << 11, r6 << 11, 0, 0, 0
.endmacro
FONT0FON:
.include "glyphs.inc"
.delmacro glyph

; Advance widths: five pixels and a gap.
FONT0WID:
  .repeat glyph_count
    .byte 6
  .endrepeat

; The glyph of each character 32-126; lower case shows as upper case, anything else as "?".
FONT0TRN:
  .repeat 95, i
    .if .defined(.ident(.sprintf("glyph_of_%d", i + 32)))
      .byte .ident(.sprintf("glyph_of_%d", i + 32))
    .elseif i + 32 >= 97 .and i + 32 <= 122
      .byte .ident(.sprintf("glyph_of_%d", i))
    .else
      .byte glyph_of_63
    .endif
  .endrepeat

; The scaled font: 16 by 16 cells, each pixel of the glyph doubled, for the character codes
; 1-41: A-Z, 0-9, then . ! ? - :
.macro glyph code, r0, r1, r2, r3, r4, r5, r6
  .ident(.sprintf("scaled_%d", code)) = 1
  .ident(.sprintf("scaled_row_%d_0", code)) = r0
  .ident(.sprintf("scaled_row_%d_1", code)) = r1
  .ident(.sprintf("scaled_row_%d_2", code)) = r2
  .ident(.sprintf("scaled_row_%d_3", code)) = r3
  .ident(.sprintf("scaled_row_%d_4", code)) = r4
  .ident(.sprintf("scaled_row_%d_5", code)) = r5
  .ident(.sprintf("scaled_row_%d_6", code)) = r6
.endmacro
.include "glyphs.inc"
.delmacro glyph
.macro scaled_cell code
  .word 0
  .repeat 7, row
    scaled_row .set .ident(.sprintf("scaled_row_%d_%d", code, row))
    ; Each of the five pixels becomes two, the ten centred in the cell's 16 columns. Written
    ; out with a variable: a function-style .define followed by an operator reads the operator
    ; into its argument, and every row came out as 0.
    scaled_bits .set (scaled_row & 1) * 3 | (scaled_row & 2) * 6 | (scaled_row & 4) * 12
    scaled_bits .set scaled_bits | (scaled_row & 8) * 24 | (scaled_row & 16) * 48
    .word scaled_bits * 8
    .word scaled_bits * 8
  .endrepeat
  .word 0
.endmacro
MSCALECHARS:
  .repeat 26, i
    scaled_cell 65 + i
  .endrepeat
  .repeat 10, i
    scaled_cell 48 + i
  .endrepeat
  scaled_cell 46
  scaled_cell 33
  scaled_cell 63
  scaled_cell 45
  scaled_cell 58


; ---------------------------------------------------------------------------------------------
; Messages: a colour byte, the text, a 0 byte. The tables hold each message's address minus
; 2, in the bank of the table; message n is entry n - 1.
FONTDATA:
PELLIOMSGS:
.macro message label, colour, text
  label:
  .byte colour
  .byte text
  .byte 0
.endmacro

message msg_radio_1, 3, "ECHO TWO: FORMATION AHEAD, WEAVE AND FIRE!"
message msg_radio_2, 5, "ECHO THREE: THEY SHOOT WHERE YOU WILL BE. KEEP MOVING."
message msg_radio_3, 7, "ECHO FOUR: THE GUARDIAN IS CLOSE. HIT IT HARD!"
message msg_brief_1, 1, "CLEAR THE DRONE SCREEN OVER THE ICE FIELDS OF VESPER."
message msg_brief_2, 1, "DESTROY THE GUARDIAN THAT HOLDS THE GATE OF ORRIN."
message msg_planet_0, 2, "VESPER"
message msg_planet_1, 2, "ORRIN"
message msg_planet_2, 2, "TALMA"
message msg_planet_3, 2, "KESH"
message msg_title, 15, "ZORVANE DEMO"

MSG_RADIO_1 = 1
MSG_RADIO_2 = 2
MSG_RADIO_3 = 3
MSG_BRIEF_1 = 4
MSG_BRIEF_2 = 5
MSG_PLANET_FIRST = 6

MESSAGES:
  .word .loword(msg_radio_1 - 2), .loword(msg_radio_2 - 2), .loword(msg_radio_3 - 2)
  .word .loword(msg_brief_1 - 2), .loword(msg_brief_2 - 2), .loword(msg_planet_0 - 2)
  .word .loword(msg_planet_1 - 2), .loword(msg_planet_2 - 2), .loword(msg_planet_3 - 2)
  .word .loword(msg_title - 2)
  .res (142 - 10) * 2, 0
.if OV
MESSAGES2 = MESSAGES
.endif

; The planets' names by planet number (a message number, 0 for none).
PLANETNAMES:
  .byte MSG_PLANET_FIRST, MSG_PLANET_FIRST + 1, MSG_PLANET_FIRST + 2, MSG_PLANET_FIRST + 3
  .res 31 - 4, 0

.if OV
; The enhanced edition's frame counter text: a list of text words ended by 0.
FPSTEXT:
  .word 0, .loword(msg_title), 0
.endif

; A text the game can place in the scene (an object drawn as projected text names it by its
; address in this bank): codes of the scaled font, ended by 0.
SCALEDWARNING:
  .byte 23, 1, 18, 14, 9, 14, 7, 38  ; WARNING!
  .byte 0

; ---------------------------------------------------------------------------------------------
; The wingmen's portraits: 640 bytes each, 4 by 5 tiles stored column by column.
FACEDATA:
.if OV
FACEDATA2:
.endif
.include "portraits.inc"
; The results screens show faces 4, 7, 9, 11 and 17: the three portraits again, up to face 17.
.repeat 5
.include "portraits.inc"
.endrepeat

.segment "CODE01"
; The address (low 16 bits, in the messages' bank) of message A (A8, 1 and up), in A16.
message_address:
  .a8
  .i16
  php
  phx
  ai16
  and #$00FF
  dec a
  asl a
  tax
  lda f:MESSAGES,x
  clc
  adc #2
  plx
  plp
  rts
