; The front-end screens: the directors of the title, intro, controls and credits maps, the
; screen routines the runtime calls for the controls, game-over and continue screens, the
; planet map, the results, the ending and the final score.
.include "zorvane.inc"

.importzp zp_ptr, zp_ptr2, zp_tmp, zp_tmp2, zp_tmp3
.import print_text, clear_text, setup_screen, upload_sprite_tiles, clear_objects
.import hide_sprite_entries
.import start_prepared_map, queue_sfx, fade_in, fade_out, screen_dark, fade_out_and_wait
.import MAPKIND, EXITINTRO, LEVELFINISHED, SPRITEBLK, CURRENTSPRITE, CONTEXIT
.import KIROY_OPTION, KIROY_FRAME, MAPPTR, MAPBANK, gameover_map, STAGE, WHICHROUTE
.import CURRENTPLANET, SHIPXY, NEWSHIPXY, ROTY1, PLANETPOS, STARTPLANETPOS, PLAYERSCORE
.import CLAM, CLB2, TRIG0, LIVES, SPECIALS_DEAD, SPECIALOBJTOTAL, INTERNALPLAYPT, PVIEWPOSX
.import DO_BGM_STAFF
.importzp MODE_FRONT

.export TITLE_STRAT, INTRO_STRAT, CONTROLS_STRAT, CREDITS_STRAT, SHOWCASE_STRAT
.export SETCHARMAPKIRO_L, KIRO_SPRITES_L, CONTSPRITES, GAMEOVERINIT_L, BG_GAMEOVER_1
.export INITPLANETS_L, SETUP_PLANETS_L, SETUPPLANETPAL_L, COPYLIGHT, DRAWPLANETSPRITES
.export DRAWSELECTEDPLANET, DRAWPLANETINCENTRE, CLEARSCREEN, DMA256SCREEN
.export SWITCHBUFFER_FAST, DRAWROUTENAME, DRAWPLANETLINES_L, UNDRAWPLANETLINES_L
.export MOVESHIPALONGPATH, SETSHIPPOS, results_frame, print_at, print_number
.export END_GAME_SEQ, CREDSTUFF
.if .not OV
  .export MAKETOTALSCORE2, CHECKBONUS
.endif

INTRO_FRAMES = 420
CREDITS_FRAMES = 600
CREDITS_OVER = 2          ; the director's state once it has ended the credits
RESULTS_WAIT = 90
LAST_STAGE = 1

.segment "HIGHRAM"
resultwait: .res 2
digits: .res 6

; Prints the text at label at map position (row, column).
.macro print_label label, row, column
  ai16
  lda #.loword(label)
  ldx #(row) * 32 + (column)
  ldy #^label
  jsr print_at
.endmacro

.segment "CODE01"

; Prints the zero-ended text at A (low 16 bits) in bank Y at map position X. Keeps A8 I16.
print_at:
  .a16
  .i16
  sta zp_ptr
  tya
  a8
  sta zp_ptr+2
  jsr print_text
  rts

; Prints A (A16) in decimal, five digits, at map position X. Keeps A8 I16.
print_number:
  .a16
  .i16
  phx
  ldx #0                    ; the power of ten (a word offset)
  ldy #0                    ; the digit
@digit:
  stz zp_tmp
@count:
  cmp f:powers,x
  bcc @store
  sec
  sbc f:powers,x
  inc zp_tmp
  bra @count
@store:
  pha
  lda zp_tmp
  clc
  adc #'0'
  a8
  sta digits,y
  ai16
  pla
  inx
  inx
  iny
  cpy #5
  bcc @digit
  a8
  lda #0
  sta digits+5
  ai16
  plx
  lda #.loword(digits)
  ldy #0
  jmp print_at
powers:
  .word 10000, 1000, 100, 10, 1

; ---------------------------------------------------------------------------------------------
; The directors of the screens (object strategies, DB = $7E).

TITLE_STRAT:
  .a8
  .i16
  ldy #.loword(title_lines)
  jsr print_once
  rtl

INTRO_STRAT:
  .a8
  .i16
  ldy #.loword(intro_lines)
  jsr print_once
  ai16
  inc ALX_TIMER,x
  lda ALX_TIMER,x
  cmp #INTRO_FRAMES
  a8
  bne :+
  lda #1
  sta EXITINTRO
: rtl

CONTROLS_STRAT:
  .a8
  .i16
  ldy #.loword(controls_lines)
  jsr print_once
  rtl

CREDITS_STRAT:
  .a8
  .i16
  ldy #.loword(credits_lines)
  jsr print_once
  ai16
  inc ALX_TIMER,x
  lda ALX_TIMER,x
  lsr a
  a8
  sta f:BG3VOFS             ; the credits roll up
  xba
  sta f:BG3VOFS
  ai16
  lda ALX_TIMER,x
  cmp #CREDITS_FRAMES
  a8
.if OV
  bne @rolling
  lda #8                    ; the credits are over; they stay on screen until Start
  sta LEVELFINISHED
  stz LEVELFINISHED+1
.else
  bcc @rolling
  bne @fading
  jsr fade_out              ; the final score comes after a fade to black
  rtl
@fading:
  lda ALX_STRATSTATE,x
  cmp #CREDITS_OVER
  beq @rolling
  jsr screen_dark
  bcc @rolling
  lda #CREDITS_OVER
  sta ALX_STRATSTATE,x
  lda #8                    ; the credits are over
  sta LEVELFINISHED
  stz LEVELFINISHED+1
.endif
@rolling:
  rtl

; The first time a director runs (its state still 0), it prints the lines of its table at Y:
; pairs of a text and its map position in the texts' bank, ended by 0. X = its record.
print_once:
  .a8
  .i16
  lda ALX_STRATSTATE,x
  bne @done
  inc ALX_STRATSTATE,x
  phx
  sty zp_ptr2
  lda #^title_lines
  sta zp_ptr2+2
  ldy #0
@line:
  ai16
  lda [zp_ptr2],y
  beq @end
  pha
  iny
  iny
  lda [zp_ptr2],y
  tax
  iny
  iny
  pla
  phy
  ldy #^title_lines
  jsr print_at
  ply
  bra @line
@end:
  a8
  plx
@done:
  rts

; A model on show: it turns slowly.
SHOWCASE_STRAT:
  .a8
  .i16
  lda a:AL_ROTY,x
  clc
  adc #2
  sta a:AL_ROTY,x
  lda a:AL_ROTX,x
  inc a
  sta a:AL_ROTX,x
  rtl

; ---------------------------------------------------------------------------------------------
; The screens' layer set-up: layers 2 (the continue screen's art) and 3 (text).
SETCHARMAPKIRO_L:
  .a8
  .i16
  lda #$30
  sta f:BG2SC
  lda #$40
  sta f:BG12NBA
  lda #$14
  sta f:BG3SC
  lda #$02
  sta f:BG34NBA
  rtl

; The continue screen's sprites: the cursor on YES or NO, and the pilot, whose frame follows
; the animation counter.
KIRO_SPRITES_L:
  .a8
  .i16
  php
  ai16
  ldx #0
  lda #88 + (13 * 8 - 1) * 256    ; x 88, y on the YES row
  a8
  bit KIROY_OPTION
  bpl :+
  ai16
  lda #88 + (15 * 8 - 1) * 256    ; NO
: ai16
  sta f:SPRITEBLK
  lda #$3080                ; tile 128, in front
  sta f:SPRITEBLK + 2
  lda KIROY_FRAME
  and #$0001
  clc
  adc #$3081                ; tiles 129 and 130: the pilot's two frames
  sta f:SPRITEBLK + 6
  lda #124 + 48 * 256
  sta f:SPRITEBLK + 4
  plp
  rtl

; The controls screen's cursor: on TRAINING (CONTEXIT 0) or START GAME.
CONTSPRITES:
  .a8
  .i16
  php
  ai16
  lda #84 + (16 * 8 - 1) * 256
  a8
  ldx CONTEXIT
  beq :+
  ai16
  lda #84 + (18 * 8 - 1) * 256
: ai16
  sta f:SPRITEBLK
  lda #$3080
  sta f:SPRITEBLK + 2
  plp
  rts

; ---------------------------------------------------------------------------------------------
; Game over: the level's objects go and the wrecked ship turns alone.
GAMEOVERINIT_L:
  .a8
  .i16
  php
  ai16
  lda #.loword(gameover_map) & $7FFF
  sta MAPPTR
  a8
  lda #^gameover_map
  sta MAPBANK
  jsr start_prepared_map
  plp
  rtl

BG_GAMEOVER_1:
  .a8
  .i16
  php
  print_label text_game_over, 11, 11
  plp
  rtl

; ---------------------------------------------------------------------------------------------
; The planet map. Planets are sprites 0-3, the ship sprites 4-7 (moved by the runtime), the
; route's markers follow from sprite 8 on. A stage's planet is its number (the demo's routes
; have two stages).
INITPLANETS_L:
  .a8
  .i16
  php
  ai16
  stz ROTY1
  stz ROTY1+2
  stz ROTY1+4
  stz ROTY1+6
  stz ROTY1+8
  stz ROTY1+10
  stz CURRENTPLANET
  plp
  rtl

SETUP_PLANETS_L:
  .a8
  .i16
  php
  a8
  lda #MODE_FRONT
  sta MAPKIND
  jsr setup_screen
  a8
  lda #$14                  ; layer 3 and the sprites
  sta f:TM
  print_label text_map_title, 1, 9
  plp
  rtl

SETUPPLANETPAL_L:
  rtl

COPYLIGHT:
CLEARSCREEN:
DMA256SCREEN:
SWITCHBUFFER_FAST:
  rts

; The planet of stage A (A16) in A.
planet_of_stage:
  .a16
  cmp #LAST_STAGE + 1
  bcc :+
  lda #LAST_STAGE
: rts

; Sprite entry X (0-3, A16) for planet X at its map position, or hidden.
place_planet:
  .a16
  .i16
  phx
  txa
  asl a
  asl a
  tax
  lda f:PLANETPOS + 2,x     ; x, y
  sta f:SPRITEBLK,x
  txa
  lsr a
  lsr a
  inc a                     ; tiles 1-4
  ora #$3000
  sta f:SPRITEBLK + 2,x
  plx
  rts

DRAWPLANETSPRITES:
  .a8
  .i16
  php
  ai16
  ldx #0
: jsr place_planet
  inx
  cpx #4
  bcc :-
  plp
  rts

; The chosen planet alone, at its place or in the middle of the screen.
DRAWSELECTEDPLANET:
  .a8
  .i16
  php
  jsr only_current_planet
  plp
  rts
DRAWPLANETINCENTRE:
  .a8
  .i16
  php
  jsr only_current_planet
  ai16
  lda #124 + 108 * 256
  sta f:SPRITEBLK,x
  plp
  rts

; Hides every planet but the current one; X = its sprite entry offset.
only_current_planet:
  .a8
  .i16
  ai16
  ldx #0
  ldy #16
  jsr hide_sprite_entries
  lda CURRENTPLANET
  and #$0003
  tax
  jsr place_planet
  txa
  asl a
  asl a
  tax
  rts

; The route's markers up to stage STAGE (10: the whole route); CURRENTPLANET becomes the
; planet of that stage.
DRAWPLANETLINES_L:
  .a8
  .i16
  php
  ai16
  lda STAGE
  jsr planet_of_stage
  sta CURRENTPLANET
  lda #.loword(SPRITEBLK) + $20
  sta CURRENTSPRITE
  ldy #0
@marker:
  tya
  asl a
  asl a
  tax
  lda f:PLANETPOS + 2,x
  clc
  adc #$0A00                ; below the planet
  phy
  ldx CURRENTSPRITE
  sta f:$7E0000,x
  lda #$3011                ; the route dot
  sta f:$7E0002,x
  txa
  clc
  adc #4
  sta CURRENTSPRITE
  ply
  iny
  cpy CURRENTPLANET
  beq @marker
  bcc @marker
  plp
  rtl

UNDRAWPLANETLINES_L:
  .a8
  .i16
  php
  ai16
  ldx #$20
  ldy #$70
  jsr hide_sprite_entries
  lda #.loword(SPRITEBLK) + $20
  sta CURRENTSPRITE
  plp
  rtl

DRAWROUTENAME:
  .a8
  .i16
  php
  print_label text_route, 24, 11
  ai16
  lda WHICHROUTE
  and #$00FF
  inc a
  ldx #24 * 32 + 17
  jsr print_number
  plp
  rts

; The ship's way to the planet of the stage: carry set once it is there.
MOVESHIPALONGPATH:
  .a8
  .i16
  php
  ai16
  lda STAGE
  jsr planet_of_stage
  asl a
  tax
  lda f:STARTPLANETPOS,x
  sta NEWSHIPXY
  cmp SHIPXY
  beq @there
  plp
  clc
  rts
@there:
  plp
  sec
  rts

; The planet-select cheat: the ship jumps to the current planet.
SETSHIPPOS:
  .a8
  .i16
  php
  ai16
  lda CURRENTPLANET
  and #$0003
  asl a
  tax
  lda f:STARTPLANETPOS,x
  sta SHIPXY
  sta NEWSHIPXY
  plp
  rts

; ---------------------------------------------------------------------------------------------
; The results: the runtime counts the stage's tally; once it has finished (CLAM 1), the
; screen ends after a while or on A, B or Start.
results_frame:
  .a8
  .i16
.if OV
  rts
.else
  php
  ai16
  lda CLAM
  cmp #1
  beq :+
  stz resultwait
  plp
  rts
: inc resultwait
  lda TRIG0
  and #PAD_A | PAD_B | PAD_START
  bne @end
  lda resultwait
  cmp #RESULTS_WAIT
  bcc @wait
@end:
  a8
  lda #1
  sta CLB2
@wait:
  plp
  rts
.endif

; The ending (a task: it hands each frame back at TRANSFER_L): the ship flies off into the
; distance, then the credits.
.import TRANSFER_L
ENDING_FRAMES = 240
END_GAME_SEQ:
  .a8
  .i16
  jsr fade_out_and_wait
  jsr clear_objects
  a8
  lda #MODE_FRONT
  sta MAPKIND
  jsr setup_screen
  jsl DO_BGM_STAFF
  print_label text_ending_1, 8, 6
  print_label text_ending_2, 11, 4
  a8
  jsr fade_in
  ai16
  lda #ENDING_FRAMES
  sta resultwait
@frame:
  ldx INTERNALPLAYPT
  beq :+
  lda a:AL_WORLDZ,x
  clc
  adc #32
  sta a:AL_WORLDZ,x
: jsl TRANSFER_L
  ai16
  dec resultwait
  bne @frame
  jsr fade_out_and_wait
  jmp CREDSTUFF
; The hand-over to the credits.
CREDSTUFF:
  rts

.if .not OV
; The final score after the credits (a task like the ending).
SCORE_FRAMES = 180
MAKETOTALSCORE2:
  .a8
  .i16
  jsr clear_text
  print_label text_total, 10, 9
  a8
  jsr fade_in               ; the credits faded out
  ai16
  lda PLAYERSCORE
  ldx #13 * 32 + 13
  jsr print_number
  ai16
  lda #SCORE_FRAMES
  sta resultwait
: jsl TRANSFER_L
  ai16
  dec resultwait
  bne :-
  a8
  rts

; A bonus life for a stage cleared of every enemy.
; The runtime calls it with a 16-bit accumulator (P = $04).
CHECKBONUS:
  php
  a8
  lda SPECIALOBJTOTAL
  beq @none
  cmp SPECIALS_DEAD
  bne @none
  lda LIVES
  cmp #9
  bcs @none
  inc LIVES
@none:
  plp
  rts
.endif

; ---------------------------------------------------------------------------------------------
.segment "DATA05"
text_title:       .byte "ZORVANE DEMO", 0
text_subtitle:    .byte "A SHORT FLIGHT TO ORRIN", 0
text_press_start: .byte "PRESS START", 0
text_intro_1:     .byte "THE GATE OF ORRIN IS SHUT.", 0
text_intro_2:     .byte "ECHO SQUADRON FLIES AT DAWN", 0
text_intro_3:     .byte "TO OPEN IT AGAIN.", 0
text_controls:    .byte "CONTROLS", 0
text_steer:       .byte "PAD: STEER THE SHIP", 0
text_fire:        .byte "B, A OR Y: FIRE", 0
text_training:    .byte "TRAINING", 0
text_start_game:  .byte "START GAME", 0
text_credits_1:   .byte "ZORVANE DEMO", 0
text_credits_2:   .byte "MADE FOR THE RUNTIME", 0
text_credits_3:   .byte "THANKS FOR FLYING", 0
text_credits_4:   .byte "THE END", 0
text_game_over:   .byte "GAME OVER", 0
text_map_title:   .byte "CHOOSE YOUR ROUTE", 0
text_route:       .byte "ROUTE", 0
text_ending_1:    .byte "WELL DONE, PILOT!", 0
text_ending_2:    .byte "THE GATE OF ORRIN IS OPEN.", 0
text_total:       .byte "TOTAL SCORE", 0

.macro line text, row, column
  .word .loword(text), (row) * 32 + (column)
.endmacro
title_lines:
  line text_title, 6, 10
  line text_subtitle, 9, 8
  line text_press_start, 20, 10
  .word 0
intro_lines:
  line text_intro_1, 4, 3
  line text_intro_2, 6, 3
  line text_intro_3, 8, 3
  .word 0
controls_lines:
  line text_controls, 3, 11
  line text_steer, 6, 4
  line text_fire, 8, 4
  line text_training, 16, 12
  line text_start_game, 18, 12
  .word 0
credits_lines:
  line text_credits_1, 10, 9
  line text_credits_2, 13, 6
  line text_credits_3, 16, 7
  line text_credits_4, 24, 11
  .word 0
