; The routines of one game frame that the runtime calls in its fixed order: background
; scroll, the frame's sprites, the radio calls, palette work and the small services the
; screen effects ask for.
.include "zorvane.inc"

.importzp zp_tmp
.import MAPKIND, SPRITEBLK, SPRITESPOS, VIEWPOSX, BG2HOFSREQ, BG2VOFSREQ, C_TYPE
.import MSG_COUNT1, MSG_COUNT2, FRIENDS_METER, FRIENDS_MSG, WHICHFRIEND
.importzp MODE_LEVEL, MODE_TRAINING

.export CALCBGSCROLL_L, CALCBG2VOFFSETS_L, DMABG2VOFFSETS_L, DO_HPOSITIONS_L, DMAHPOS_L
.export DOSOUNDS_L, SETBLACK_L, PALGOTO_L, FADEPALTO_L, DO_SPRITES_L
.export DO_CIRCLE_EXPLOSION_L, DO_WINDOW_WIPE_L, FRIENDS_MESSAGES_L, GENERATE_COLLIST_L
.export DOBGREQ_L, SETBGINFOREQ_L, XANGLEXY_L, YANGLEXY_L, TRANSFER_L, ENDTRANS
.export RESET_SPRITES_L, CLEARSPRITES_L, SET_C_TYPE, FADEWHITE_L
.export ROUTECHANGE1_L, ROUTECHANGEBHOLE1_L, ROUTECHANGEBHOLE2_L, ROUTECHANGEBHOLE3_L
.export hide_sprites, hide_sprite_entries

.segment "CODE01"

; The star field on layer 1 drifts against the camera: a quarter of the view's x and y.
CALCBGSCROLL_L:
  .a8
  .i16
  php
  ai16
  lda VIEWPOSX
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  a8
  sta f:BG1HOFS
  xba
  sta f:BG1HOFS
  ai16
  lda VIEWPOSX+2
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  a8
  sta f:BG1VOFS
  xba
  sta f:BG1VOFS
  plp
  rtl

; The demo's backgrounds have no per-column or per-line offsets: these frame steps have
; nothing to do.
CALCBG2VOFFSETS_L:
DMABG2VOFFSETS_L:
DO_HPOSITIONS_L:
DMAHPOS_L:
GENERATE_COLLIST_L:
DO_CIRCLE_EXPLOSION_L:
DO_WINDOW_WIPE_L:
DOBGREQ_L:
SETBGINFOREQ_L:
SETBLACK_L:
PALGOTO_L:
FADEPALTO_L:
FADEWHITE_L:
DOSOUNDS_L:
ROUTECHANGE1_L:
ROUTECHANGEBHOLE1_L:
ROUTECHANGEBHOLE2_L:
ROUTECHANGEBHOLE3_L:
  rtl

; The frame sync of the cartridge's long sequences (results, ending, score): the runtime
; stops a sequence here and resumes it on the next frame.
TRANSFER_L:
  rtl
ENDTRANS:
  rtl

; Angles from the camera to an object (X: the camera record, Y: the object), for a camera
; that looks at an object. The demo's camera always looks ahead: both angles are 0.
XANGLEXY_L:
YANGLEXY_L:
  .a8
  .i16
  php
  ai16
  lda #0
  plp
  rtl

; ---------------------------------------------------------------------------------------------
; Every sprite off screen (y 240) and small, the high table cleared.
hide_sprites:
  .a8
  .i16
  php
  ai16
  ldx #0
  ldy #512
  jsr hide_sprite_entries
  lda #0
: sta f:SPRITEBLK,x
  inx
  inx
  cpx #544
  bcc :-
  plp
  rts

; Sprite entries from byte offset X up to Y (exclusive) off screen. A16 I16; X ends at Y.
hide_sprite_entries:
  .a16
  .i16
  sty zp_tmp
: lda #$F000                ; x 0, y 240
  sta f:SPRITEBLK,x
  lda #0
  sta f:SPRITEBLK+2,x
  inx
  inx
  inx
  inx
  cpx zp_tmp
  bcc :-
  rts

; The frame's sprites: none in flight (the runtime draws the crosshair and the meters).
DO_SPRITES_L:
  .a8
  .i16
  lda MAPKIND
  cmp #MODE_LEVEL
  beq :+
  cmp #MODE_TRAINING
  bne :++
: jsr hide_sprites
: rtl

RESET_SPRITES_L:
CLEARSPRITES_L:
  .a8
  .i16
  php
  ai16
  stz SPRITESPOS
  jsr hide_sprites
  plp
  rtl

; The control type: types 1 and 3 swap the vertical controls (the runtime exchanges the
; buttons); the controls screen shows the chosen type by scrolling layer 2 to its panel.
SET_C_TYPE:
  .a8
  .i16
  php
  ai16
  lda C_TYPE
  and #$0003
  xba
  lsr a                     ; 128 pixels per panel
  sta BG2VOFSREQ
  stz BG2HOFSREQ
  plp
  rts

; ---------------------------------------------------------------------------------------------
; The radio: a running call counts down; its second counter tells how long the speaker has
; been talking (the face moves from 5 on).
FRIENDS_MESSAGES_L:
  .a8
  .i16
  lda MSG_COUNT1
  beq @quiet
  dec a
  sta MSG_COUNT1
  beq @over
  lda MSG_COUNT2
  inc a
  beq :+
  sta MSG_COUNT2
: rtl
@over:
  stz MSG_COUNT2
  stz WHICHFRIEND
  stz FRIENDS_METER
@quiet:
  rtl
