; The object system: the record lists, allocation and removal, the strategy dispatch and the
; per-frame strategy set-up. The runtime keeps its own copy of the objects and copies them in
; and out of these records around every call, so the lists must always be well formed: every
; record is in exactly one of the two lists, linked by record pointers.
.include "zorvane.inc"

.importzp zp_tmp, zp_obj, zp_strat, zp_rec, zp_ext
.import ALLST, ALFREELST, ALDEAD, DUMMYOBJ, INTERNALPLAYPT, RAND, GAMEFRAME
.import PCBOXOBJ_B, PCBOXOBJ_LW, PCBOXOBJ_RW
.import DUMMY_STRAT, BOXB_STRAT, BOXLW_STRAT, BOXRW_STRAT

.export ALBLKS := ALBLKS_ADDR
.export XALBLKS := XALBLKS_ADDR
.export AL_SIZE := AL_SIZE_VALUE
.export NUMBER_AL := NUMBER_AL_VALUE
.if OV
  ; The enhanced record layout is recognised by these two names.
  .export AL_WEAPONNUM
  .export ALX_FRAME
.endif

.export alloc_object, free_object, clear_objects, random, object_is_persistent

.segment "CODE01"

; ---------------------------------------------------------------------------------------------
; Allocates a record and links it right behind the head of the active list (or makes it the
; head of an empty list), as the runtime's own allocation does. The record and its extended
; record are cleared. Returns its pointer in X with Z clear, or X = 0 and Z set when every
; record is in use. Keeps A8 I16; any data bank.
alloc_object:
  php
  ai16
  ldx ALFREELST
  beq @full
  lda a:AL_NEXT,x
  sta ALFREELST
  ldy ALLST
  beq @first
  ; new.next = head.next, new.prev = head, head.next.prev = new, head.next = new
  lda a:AL_NEXT,y
  sta a:AL_NEXT,x
  beq :+
  phy
  tay
  txa
  sta a:AL_PREV,y
  ply
: tya
  sta a:AL_PREV,x
  txa
  sta a:AL_NEXT,y
  bra @clear
@first:
  stz a:AL_NEXT,x
  stz a:AL_PREV,x
  stx ALLST
@clear:
  jsr clear_record
  plp
  cpx #0
  rts
@full:
  plp
  ldx #0
  rts

; Zeroes bytes 4 to AL_SIZE-1 of record X and its whole extended record (with scratch of its
; own: its callers keep their pointers in the common scratch).
clear_record:
  php
  ai16
  stx zp_rec
  txa
  clc
  adc #ALX_BASE
  sta zp_ext
  a8
  lda #$00
  sta zp_rec+2
  lda #$7E
  sta zp_ext+2
  lda #0
  ldy #4
: sta [zp_rec],y
  iny
  cpy #AL_SIZE_VALUE
  bne :-
  ldy #0
: sta [zp_ext],y
  iny
  cpy #ALX_LENGTH
  bne :-
  plp
  rts

; ---------------------------------------------------------------------------------------------
; Unlinks record X from the active list and puts it at the head of the free list. Keeps A8
; I16 and X; any data bank.
free_object:
  php
  ai16
  ldy a:AL_NEXT,x
  lda a:AL_PREV,x
  beq @was_head
  phx
  tax
  tya
  sta a:AL_NEXT,x
  plx
  bra @fix_next
@was_head:
  sty ALLST
@fix_next:
  cpy #0
  beq @to_free
  lda a:AL_PREV,x
  sta a:AL_PREV,y
@to_free:
  lda ALFREELST
  sta a:AL_NEXT,x
  stz a:AL_PREV,x
  stx ALFREELST
  plp
  rts

; The cartridge's dead-object removal: X = Y = the record pointer, DB = $7E.
.export REMOVEDEADAL_L
REMOVEDEADAL_L:
  jsr free_object
  rtl

; ---------------------------------------------------------------------------------------------
; True (carry set) for the objects that live through every map: the player, its three
; collision boxes and the strategy dummy. X = record pointer; keeps A8 I16.
object_is_persistent:
  cpx INTERNALPLAYPT
  beq @yes
  cpx PCBOXOBJ_B
  beq @yes
  cpx PCBOXOBJ_LW
  beq @yes
  cpx PCBOXOBJ_RW
  beq @yes
  cpx DUMMYOBJ
  beq @yes
  clc
  rts
@yes:
  sec
  rts

; Removes every object except the persistent ones. Keeps A8 I16.
clear_objects:
  php
  ai16
  ldx ALLST
@loop:
  beq @done
  lda a:AL_NEXT,x
  pha
  jsr object_is_persistent
  bcs :+
  jsr free_object
: plx
  bra @loop
@done:
  plp
  rts

; ---------------------------------------------------------------------------------------------
; Runs the strategy of the object whose record pointer is in X (Y holds the same), DB = $7E.
; The strategy is entered with A8 I16, X = the record pointer and ends with RTL.
.export DO_STRAT_L
DO_STRAT_L:
  ai16
  stx zp_obj
  lda a:AL_STRATPTR,x
  sta zp_strat
  a8
  lda a:AL_STRATPTR+2,x
  sta zp_strat+2
  ora zp_strat
  ora zp_strat+1
  beq @none
  jml [zp_strat]
@none:
  rtl

; Per-frame strategy set-up, before the objects run (DB = $7E). Steps the random generator
; so that every frame draws differently.
.export INIT_STRATS_L
INIT_STRATS_L:
  jsr random
  rtl

; A 16-bit pseudo-random number in A (returned as A16 value, register width restored).
; Keeps X and Y.
random:
  php
  a16
  lda RAND
  asl a
  asl a
  adc RAND
  clc
  adc #$3619
  sta RAND
  eor GAMEFRAME
  plp
  rts

; The strategy set-up at boot: X = the player's record pointer. Finds the ship's three
; collision boxes that the player map made, and makes the strategy dummy, the anchor the
; strategies use, linked behind the player.
.export INITGAME_STRATS_L
INITGAME_STRATS_L:
  php
  ai16
  stx INTERNALPLAYPT
  ldx ALLST
@find_boxes:
  beq @dummy
  lda a:AL_STRATPTR,x
  cmp #.loword(BOXB_STRAT)
  bne :+
  stx PCBOXOBJ_B
: cmp #.loword(BOXLW_STRAT)
  bne :+
  stx PCBOXOBJ_LW
: cmp #.loword(BOXRW_STRAT)
  bne :+
  stx PCBOXOBJ_RW
: lda a:AL_NEXT,x
  tax
  bra @find_boxes
@dummy:
  jsr alloc_object
  beq @done
  stx DUMMYOBJ
  a8
  lda #<DUMMY_STRAT
  sta a:AL_STRATPTR,x
  lda #>DUMMY_STRAT
  sta a:AL_STRATPTR+1,x
  lda #^DUMMY_STRAT
  sta a:AL_STRATPTR+2,x
@done:
  plp
  rtl
