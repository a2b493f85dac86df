; The enhanced (OV) edition's own parts: its pre-game menu (run by the runtime as a resumable
; task, one frame per tick), its options in cartridge save RAM, the ship selection, the
; second campaign's planet-map names, palette fades and cycles, and its results sequence.
.include "zorvane.inc"

.if OV

.importzp zp_ptr, zp_ptr2, zp_tmp, zp_tmp2, zp_tmp3
.import print_text, clear_text, setup_screen, print_at, print_number, queue_sfx
.import fade_out_and_wait
.import INITIALISE_L, TRANSFER_L, REMOVEDEADAL_L
.import MAPKIND, TRIG0, GODMODE, MENUSELECTED, STOPCOUNTING, CURR_SHIP, PAL0PALETTE
.import FADEPALTOFXPINK, FADEPALTOPELDRA
.import M_MOREDOTS, M_BIGHEADMODE, M_DOBOOSTMETER, M_PLAYERB_HP, M_PLAYERB_HPACT
.import CLA1, CLA2, SPECIALS_DEAD, SPECIALOBJTOTAL, SCORED, BGM_MUSIC, BGMCNT, LEVELFINISHED
.import MSG_COUNT12, MSG_COUNT22, WHICHFRIEND2, SHIELDUPTWO
.import INITPLANETS_L, SETUP_PLANETS_L, SETUPPLANETPAL_L, COPYLIGHT, DRAWPLANETSPRITES
.import DRAWSELECTEDPLANET, DRAWPLANETINCENTRE, CLEARSCREEN, DMA256SCREEN
.import SWITCHBUFFER_FAST, DRAWROUTENAME, DRAWPLANETLINES_L, UNDRAWPLANETLINES_L
.import MOVESHIPALONGPATH, SETSHIPPOS
.importzp MODE_FRONT

.import PAGENUMBER
.export KIROY_CONTINUE_L, SELF, RESTART, BRIEFING_L, RANDOMIZEBG, PGBG
.export TRIGGERDEFAULTS, LOADDATA, SELECTNEXTSHIP_L, SELECTPREVSHIP_L, SETSHIP
.export INITIALISE2_L, FRIENDS_MESSAGES2_L, CESTIMER_L, PRINTT_L, PRINTBD_L, STRATDEBUG_L
.export DOPALSTUFF_L, END_LEVEL_SEQ, PLANETSEQ2_L, BGMPLAYLIST, BGMPLAYLISTCURSED
.export PALFADETOPELDRA_L, PALFADETOPELDRB_L, PALFADETOBRELM2_L, PALFADERANDOM_L
.export PALFADETOTITLE_L, PALFADETOBRELMNITE_L, PALFADETONEWSPACE1_L, PALFADETONEWSPACE2_L
.export PALFADETONEWSPACE3_L, PALFADETONEWSPACE4_L, PALFADETONEWSPACE5_L, PALFADETOBLACK_L
.export PALFADETOVRAQ_L, PALFADETOFXGREEN_L, PALFADETOFXDES_L, PALFADETOFXPINK_L
.export PALFADETOFXBLUE_L

; The second campaign's planet map draws like the first.
.export INITPLANETS_LL := INITPLANETS_L
.export SETUP_PLANETS_LL := SETUP_PLANETS_L
.export SETUPPLANETPAL_LL := SETUPPLANETPAL_L
.export COPYLIGHT2 := COPYLIGHT
.export DRAWPLANETSPRITES2 := DRAWPLANETSPRITES
.export DRAWSELECTEDPLANET2 := DRAWSELECTEDPLANET
.export DRAWPLANETINCENTRE2 := DRAWPLANETINCENTRE
.export CLEARSCREEN2 := CLEARSCREEN
.export DMA256SCREEN2 := DMA256SCREEN
.export SWITCHBUFFER2_FAST2 := SWITCHBUFFER_FAST
.export DRAWROUTENAME2 := DRAWROUTENAME
.export DRAWPLANETLINES_LL := DRAWPLANETLINES_L
.export UNDRAWPLANETLINES_LL := UNDRAWPLANETLINES_L
.export MOVESHIPALONGPATH2 := MOVESHIPALONGPATH
.export SETSHIPPOS2 := SETSHIPPOS

; The options' saved copy in cartridge save RAM.
SAVE_OPTIONS = $71E000
OPTION_COUNT = 4          ; god mode, more dots, big heads, the ship

MENU_ITEMS = 4            ; START GAME, GOD MODE, MORE DOTS, BIG HEADS
BACKGROUND_PAGE = 2       ; the page and row whose Right steps the menu's background
BACKGROUND_ROW = 15
BACKGROUND_CHOICES = 37

.segment "HIGHRAM"
ovcursor: .res 1
ovtimer:  .res 2
fade_requests: .res 15    ; the fades nothing names ask for no steps
PGBG:     .res 1          ; the menu's background choice, 0-36

; ---------------------------------------------------------------------------------------------
.segment "CODE00"
; The pre-game menu, a task: it prepares the screen, then draws one frame per pass of its
; loop at SELF; START GAME leads to RESTART and on to the controller briefing.
KIROY_CONTINUE_L:
  .a8
  .i16
  jsl menu_setup
SELF:
  jsl menu_frame
  bcs RESTART
  bra SELF
RESTART:
  jsl menu_leave
  jml BRIEFING_L

; A new backdrop for the menu: the star field scrolls to another place.
RANDOMIZEBG:
  .a8
  .i16
  php
  a8
  lda ovtimer               ; the menu's frame count: somewhere else each time
  sta f:BG1HOFS
  lda #0
  sta f:BG1HOFS
  plp
  rtl

; ---------------------------------------------------------------------------------------------
.segment "CODE01"
BRIEFING_L:
  rtl

menu_setup:
  .a8
  .i16
  php
  a8
  lda #MODE_FRONT
  sta MAPKIND
  stz ovcursor
  jsr setup_screen
  ai16
  lda #.loword(text_menu_title)
  ldx #3 * 32 + 9
  ldy #^text_menu_title
  jsr print_at
  jsr draw_menu
  plp
  rtl

; One menu frame: Up and Down move the cursor, A or Start act on the item. Carry set when
; START GAME was chosen.
menu_frame:
  .a8
  .i16
  php
  ai16
  inc ovtimer
  lda TRIG0
  bit #PAD_UP
  beq :+
  a8
  lda ovcursor
  beq :+
  dec ovcursor
  lda #$11
  jsr queue_sfx
: ai16
  lda TRIG0
  bit #PAD_DOWN
  beq :+
  a8
  lda ovcursor
  cmp #MENU_ITEMS - 1
  bcs :+
  inc ovcursor
  lda #$11
  jsr queue_sfx
: ai16
  jsr step_background
  lda TRIG0
  and #PAD_A | PAD_START
  beq @drawn
  a8
  lda ovcursor
  beq @start
  jsr toggle_option
  jsr save_options
  lda #$11
  jsr queue_sfx
@drawn:
  jsr draw_menu
  plp
  clc
  rtl
@start:
  plp
  sec
  rtl

; Right on the background row of the background page shows the next of the menu's backgrounds.
step_background:
  .a16
  .i16
  lda TRIG0
  bit #PAD_RIGHT
  beq @done
  a8
  lda PAGENUMBER
  cmp #BACKGROUND_PAGE
  bne @done
  lda MENUSELECTED
  cmp #BACKGROUND_ROW
  bne @done
  lda PGBG
  inc a
  cmp #BACKGROUND_CHOICES
  bcc :+
  lda #0
: sta PGBG
@done:
  ai16
  rts

menu_leave:
  .a8
  .i16
  php
  a8
  lda #MUSIC_STOP
  sta BGM_MUSIC
  stz BGMCNT
  lda #$10
  jsr queue_sfx
  plp
  rtl

; The option under the cursor (1-3) changes.
toggle_option:
  .a8
  .i16
  cmp #1
  bne :+
  lda GODMODE
  eor #1
  sta GODMODE
  rts
: cmp #2
  bne :+
  lda f:M_MOREDOTS
  eor #1
  sta f:M_MOREDOTS
  rts
: lda f:M_BIGHEADMODE
  eor #1
  sta f:M_BIGHEADMODE
  rts

draw_menu:
  .a8
  .i16
  php
  ai16
  lda #.loword(text_start)
  ldx #8 * 32 + 10
  ldy #^text_start
  jsr print_at
  ai16
  lda #.loword(text_god)
  ldx #10 * 32 + 10
  ldy #^text_god
  jsr print_at
  a8
  lda GODMODE
  ldx #10 * 32 + 21
  jsr print_on_off
  ai16
  lda #.loword(text_dots)
  ldx #12 * 32 + 10
  ldy #^text_dots
  jsr print_at
  a8
  lda f:M_MOREDOTS
  ldx #12 * 32 + 21
  jsr print_on_off
  ai16
  lda #.loword(text_heads)
  ldx #14 * 32 + 10
  ldy #^text_heads
  jsr print_at
  a8
  lda f:M_BIGHEADMODE
  ldx #14 * 32 + 21
  jsr print_on_off
  ; the cursor: ">" before the chosen item, blanks before the others
  ldy #0
@cursor:
  phy
  ai16
  tya
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a                     ; two rows per item
  clc
  adc #8 * 32 + 8
  tax
  a8
  tya
  cmp ovcursor
  ai16
  bne :+
  lda #.loword(text_cursor)
  bra :++
: lda #.loword(text_blank)
: ldy #^text_cursor
  jsr print_at
  ply
  iny
  cpy #MENU_ITEMS
  bcc @cursor
  plp
  rts

; "ON" or "OFF" for A (A8) at map position X.
print_on_off:
  .a8
  .i16
  cmp #0
  ai16
  bne :+
  lda #.loword(text_off)
  bra :++
: lda #.loword(text_on)
: ldy #^text_on
  jmp print_at

; ---------------------------------------------------------------------------------------------
; Options in save RAM: the defaults for a new save RAM, the saved ones otherwise; every change
; in the menu is saved at once.
TRIGGERDEFAULTS:
  .a8
  .i16
  php
  a8
  stz GODMODE
  lda #0
  sta f:M_MOREDOTS
  sta f:M_BIGHEADMODE
  stz CURR_SHIP
  jsr ship_options
  jsr save_options
  plp
  rtl

LOADDATA:
  .a8
  .i16
  php
  a8
  lda f:SAVE_OPTIONS
  sta GODMODE
  lda f:SAVE_OPTIONS + 1
  sta f:M_MOREDOTS
  lda f:SAVE_OPTIONS + 2
  sta f:M_BIGHEADMODE
  lda f:SAVE_OPTIONS + 3
  sta CURR_SHIP
  jsr ship_options
  plp
  rtl

; The ship's meters: a boost meter, the shield's frame and fill as the demo's ship has them.
ship_options:
  .a8
  .i16
  lda #1
  sta f:M_DOBOOSTMETER
  lda #SHIELD_FULL
  sta f:M_PLAYERB_HP
  lda #SHIELD_FULL - 4
  sta f:M_PLAYERB_HPACT
  rts

save_options:
  .a8
  .i16
  php
  a8
  lda GODMODE
  sta f:SAVE_OPTIONS
  lda f:M_MOREDOTS
  sta f:SAVE_OPTIONS + 1
  lda f:M_BIGHEADMODE
  sta f:SAVE_OPTIONS + 2
  lda CURR_SHIP
  sta f:SAVE_OPTIONS + 3
  plp
  rts

; ---------------------------------------------------------------------------------------------
; The ship choice of the controls screen: three paint schemes.
SELECTNEXTSHIP_L:
  .a8
  .i16
  lda CURR_SHIP
  inc a
  cmp #3
  bcc :+
  lda #0
: sta CURR_SHIP
  rtl
SELECTPREVSHIP_L:
  .a8
  .i16
  lda CURR_SHIP
  bne :+
  lda #3
: dec a
  sta CURR_SHIP
  rtl
; The ship-only frame of the pause: nothing moves.
SETSHIP:
  rtl

; A new game of the first campaign.
INITIALISE2_L:
  jml INITIALISE_L

; The second radio channel counts down like the first.
FRIENDS_MESSAGES2_L:
  .a8
  .i16
  lda MSG_COUNT12
  beq @quiet
  dec a
  sta MSG_COUNT12
  bne :+
  stz MSG_COUNT22
  stz WHICHFRIEND2
: rtl
@quiet:
  rtl

; The score timer: the score flag is taken.
CESTIMER_L:
  .a8
  .i16
  lda SCORED
  and #$FE
  sta SCORED
  rtl

; The frame-rate text and figure go to the coprocessor picture, which the demo does not show.
PRINTT_L:
PRINTBD_L:
; The pause's frame: the strategies stay frozen until the pause ends.
STRATDEBUG_L:
; The continue screen's extra palette work.
DOPALSTUFF_L:
; The second campaign's marker routine.
PLANETSEQ2_L:
  rtl

; ---------------------------------------------------------------------------------------------
; Palette fades: while its request byte counts down, every colour of the backdrop and layers
; (0-111) moves one step a frame towards the fade's colour. The runtime calls every fade each
; frame, so one at rest must cost next to nothing.
.macro fade_to name, colour, request
  .local step
  name:
  php
  a8
  lda request
  bne step
  plp
  rtl
step:
  dec a
  sta request
  ai16
  lda #colour
  jmp fade_palette
.endmacro
fade_to PALFADETOPELDRA_L, $2D6B, FADEPALTOPELDRA
fade_to PALFADETOPELDRB_L, $3DEF, fade_requests + 0
fade_to PALFADETOBRELM2_L, $1CE7, fade_requests + 1
fade_to PALFADERANDOM_L, $4631, fade_requests + 2
fade_to PALFADETOTITLE_L, $2400, fade_requests + 3
fade_to PALFADETOBRELMNITE_L, $0C63, fade_requests + 4
fade_to PALFADETONEWSPACE1_L, $2000, fade_requests + 5
fade_to PALFADETONEWSPACE2_L, $2C00, fade_requests + 6
fade_to PALFADETONEWSPACE3_L, $1806, fade_requests + 7
fade_to PALFADETONEWSPACE4_L, $0C0C, fade_requests + 8
fade_to PALFADETONEWSPACE5_L, $1C63, fade_requests + 9
fade_to PALFADETOBLACK_L, $0000, fade_requests + 10
fade_to PALFADETOVRAQ_L, $0119, fade_requests + 11
fade_to PALFADETOFXGREEN_L, $0300, fade_requests + 12
fade_to PALFADETOFXDES_L, $0A5F, fade_requests + 13
fade_to PALFADETOFXPINK_L, $5C1F, FADEPALTOFXPINK
fade_to PALFADETOFXBLUE_L, $7C00, fade_requests + 14

; One component of the colour in zp_tmp2 (mask, unit) moves one unit towards the target's.
.macro fade_component mask, unit
  .local up, done
  lda zp_tmp
  and #mask
  sta zp_tmp3
  lda zp_tmp2
  and #mask
  cmp zp_tmp3
  beq done
  bcc up
  lda zp_tmp2
  sec
  sbc #unit
  sta zp_tmp2
  bra done
up:
  lda zp_tmp2
  clc
  adc #unit
  sta zp_tmp2
done:
.endmacro

; A16 = the target colour; the caller pushed P.
fade_palette:
  .a16
  .i16
  sta zp_tmp
  ldx #0
fade_entry:
  lda f:PAL0PALETTE,x
  sta zp_tmp2
  fade_component $001F, $0001
  fade_component $03E0, $0020
  fade_component $7C00, $0400
  lda zp_tmp2
  sta f:PAL0PALETTE,x
  inx
  inx
  cpx #112 * 2
  bcc fade_entry
  plp
  rtl

; ---------------------------------------------------------------------------------------------
; The results sequence (a task that hands each frame back at TRANSFER_L): the stage's
; percentage counts up, stays a while (or until a button), and the task ends. After the last
; stage the ending follows at once, so the results fade out here first; after the others the
; runtime fades them out itself.
.export END_LEVEL_SEQ
RESULT_HOLD = 90
END_LEVEL_SEQ:
  .a8
  .i16
  ai16
  stz CLA1
  ; percentage of the enemies destroyed
  lda SPECIALOBJTOTAL
  and #$00FF
  beq @none
  sta zp_tmp2
  lda SPECIALS_DEAD
  and #$00FF
  sta zp_tmp
  ; 100 x dead / total by the console's multiplier and divider
  a8
  lda zp_tmp
  sta f:$004202
  lda #100
  sta f:$004203
  ai16
  lda f:$004216
  a8
  sta f:$004204
  xba
  sta f:$004205
  lda zp_tmp2
  sta f:$004206
  ai16
  lda f:$004214
  bra :+
@none:
  lda #0
: sta CLA2
@count:
  lda CLA1
  cmp CLA2
  bcs @counted
  inc CLA1
  jsl TRANSFER_L
  ai16
  bra @count
@counted:
  lda #RESULT_HOLD
  sta zp_tmp3
@hold:
  jsl TRANSFER_L
  ai16
  lda TRIG0                             ; A, B or Start leaves early, as in the retail edition
  and #PAD_A | PAD_B | PAD_START
  bne @leave
  dec zp_tmp3
  bne @hold
@leave:
  a8
  lda LEVELFINISHED
  cmp #EXIT_FINAL
  bne :+
  jsr fade_out_and_wait
: rts

; ---------------------------------------------------------------------------------------------
.segment "DATA05"
text_menu_title: .byte "ZORVANE OV DEMO", 0
text_start:      .byte "START GAME", 0
text_god:        .byte "GOD MODE", 0
text_dots:       .byte "MORE DOTS", 0
text_heads:      .byte "BIG HEADS", 0
text_on:         .byte "ON ", 0
text_off:        .byte "OFF", 0
text_cursor:     .byte ">", 0
text_blank:      .byte " ", 0

; The music player's playlists: one text word per tune.
BGMPLAYLIST:
BGMPLAYLISTCURSED:
  .repeat 8, i
    .word .loword(text_menu_title)
  .endrepeat

; ---------------------------------------------------------------------------------------------
.segment "CODE00"
; Palette cycles: eight 16-colour tables each for the water, the sector and the sun, and nine
; plus nine for the title, each a step of a colour ramp.
.macro ramp_table name, base, step, shift
  .export name
  name:
  .repeat 16, c
    .word (((base) + (step) * ((c + shift) & 15)) & $7FFF)
  .endrepeat
.endmacro
.repeat 8, k
  ramp_table .ident(.sprintf("WATER%d", k + 1)), $4000, $0421, k * 2
  ramp_table .ident(.sprintf("SECTORK%d", k + 1)), $0800, $0401, k * 2
  ramp_table .ident(.sprintf("SUN%d", k + 1)), $0010, $0021, k * 2
.endrepeat
.repeat 9, k
  ramp_table .ident(.sprintf("TITL%d", k + 1)), $2000, $0420, k
  ramp_table .ident(.sprintf("TITL0%d", k + 1)), $1000, $0421, k
.endrepeat

.endif
