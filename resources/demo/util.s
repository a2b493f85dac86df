; Small services the strategies share: sound effect requests, score, spawning an object at a
; position, the box test of the collisions, and the screen's fades.
.include "zorvane.inc"

.importzp zp_ptr2, zp_tmp, zp_tmp2, zp_tmp3
.import alloc_object, set_strategy
.import SDPORT3, SDSPT3, SDGPT3, PLAYERSCORE, FADEDIR, FADE, XINIDISP1, TRANSFER_L

.export queue_sfx, add_score, spawn_at, near_box, abs_a, sine8
.export fade_in, fade_out, screen_dark, fade_out_and_wait
.import SINTAB

.segment "CODE01"

; Puts sound effect A (A8) into the sound port queue that the runtime sends to the sound
; program; a full queue drops it. Keeps X and Y.
queue_sfx:
  .a8
  .i16
  php
  phx
  pha
  ai16
  lda SDSPT3
  and #$000F
  tax
  inc a
  and #$000F
  sta zp_tmp
  lda SDGPT3
  and #$000F
  cmp zp_tmp
  a8
  beq @full
  pla
  sta SDPORT3,x
  lda zp_tmp
  sta SDSPT3
  plx
  plp
  rts
@full:
  pla
  plx
  plp
  rts

; PLAYERSCORE += A (A16 value given as the low byte of an A8 call). Keeps X and Y.
add_score:
  .a8
  .i16
  php
  a16
  and #$00FF
  clc
  adc PLAYERSCORE
  bcc :+
  lda #$FFFF
: sta PLAYERSCORE
  plp
  rts

; |A| of a 16-bit signed value (A16).
abs_a:
  .a16
  cmp #$8000
  bcc :+
  eor #$FFFF
  inc a
: rts

; Allocates an object at the position of record X plus (zp_tmp, zp_tmp2, zp_tmp3) with the
; strategy in zp_ptr2. Returns the new record in Y (0 when the pool is full, Z then set).
; Keeps X and A8 I16.
spawn_at:
  .a8
  .i16
  php
  ai16
  phx
  jsr alloc_object
  txy
  plx
  cpy #0
  beq @full
  lda a:AL_WORLDX,x
  clc
  adc zp_tmp
  sta a:AL_WORLDX,y
  lda a:AL_WORLDY,x
  clc
  adc zp_tmp2
  sta a:AL_WORLDY,y
  lda a:AL_WORLDZ,x
  clc
  adc zp_tmp3
  sta a:AL_WORLDZ,y
  phx
  tyx
  jsr set_strategy
  plx
  plp
  cpy #0
  rts
@full:
  plp
  ldy #0
  rts

; Carry set when records X and Y lie within the box of half-sizes zp_tmp (x and y) and
; zp_tmp2 (z) of each other. Keeps X, Y and A8 I16.
near_box:
  .a8
  .i16
  php
  a16
  lda a:AL_WORLDX,x
  sec
  sbc a:AL_WORLDX,y
  jsr abs_a
  cmp zp_tmp
  bcs @no
  lda a:AL_WORLDY,x
  sec
  sbc a:AL_WORLDY,y
  jsr abs_a
  cmp zp_tmp
  bcs @no
  lda a:AL_WORLDZ,x
  sec
  sbc a:AL_WORLDZ,y
  jsr abs_a
  cmp zp_tmp2
  bcs @no
  plp
  sec
  rts
@no:
  plp
  clc
  rts

; The sine of angle A (A16, low 8 bits: 256 steps a turn) as a signed value of -127 to 127
; (A16). Keeps X and Y; any data bank.
sine8:
  .a16
  phx
  and #$00FF
  tax
  lda f:SINTAB,x
  plx
  and #$00FF
  cmp #$0080
  bcc :+
  ora #$FF00
: rts

; ---------------------------------------------------------------------------------------------
; The screen's fades. The runtime steps a fade once a video frame from FADEDIR (1 towards full
; brightness, -1 towards black), FADE (the level) and XINIDISP1 (the display register's value:
; bit 7 blanks the screen), and blanks the screen when a fade-out is over.

; Starts a fade-in; a blanked screen comes up from black. Keeps A8 I16, X and Y.
fade_in:
  .a8
  .i16
  lda #1
  sta FADEDIR
  lda XINIDISP1
  bpl :+
  stz FADE
  stz XINIDISP1
: rts

; Starts a fade-out from what the screen shows. Keeps A8 I16, X and Y.
fade_out:
  .a8
  .i16
  lda #$FF
  sta FADEDIR
  lda XINIDISP1
  bmi :+
  and #$0F
  sta FADE
: rts

; Carry set when the screen is dark: no fade running, and blanked or at level 0. Keeps A8 I16,
; X and Y.
screen_dark:
  .a8
  .i16
  lda FADEDIR
  bne @lit
  lda XINIDISP1
  bmi @dark
  and #$0F
  bne @lit
@dark:
  sec
  rts
@lit:
  clc
  rts

; A task's fade to black: its frames go on (handed back at TRANSFER_L) until the screen is dark.
; Only for code that runs as a task. Returns A8 I16.
fade_out_and_wait:
  a8
  jsr fade_out
: jsl TRANSFER_L
  a8
  jsr screen_dark
  bcc :-
  rts
