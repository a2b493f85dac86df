; Maps and the game frame: the cartridge's own map script interpreter (the runtime starts a
; map, the cartridge carries it on as the player flies), the map start-up, the restart after a
; lost life and the per-frame object update.
.include "zorvane.inc"

.importzp zp_ptr, zp_ptr2, zp_tmp, zp_tmp2, zp_map
.import alloc_object, free_object, clear_objects
.import ALLST, INTERNALPLAYPT, PLAYPT, DUMMYOBJ, PCBOXOBJ_B, PCBOXOBJ_LW, PCBOXOBJ_RW
.import MAPCNT, MAPPTR, MAPBANK, LASTPLAYZ, LASTMAPOBJ, MAPJSRPTR, NUMMAPJSR, NUMMAPLOOPS
.import MAPJSRSTK, MAPLOOPS, MAPADDRS, DOTSFLAG
.import BGFLAGS, BGM_MUSIC, BGMCNT, PSHIPFLAGS2, MAPKIND, GAMEFLAGS, LEVELDISTANCE, PVIEWPOSX
.import LEVELFINISHED, SPECIALOBJTOTAL, SPECIALS_DEAD, CLB2, MSG_COUNT1, MSG_COUNT2
.import PLAYER_STRAT, BOXB_STRAT, BOXLW_STRAT, BOXRW_STRAT, DUMMY_STRAT
.import setup_screen, fade_in, fade_out, screen_dark

.export run_map_records, start_prepared_map, ensure_player_objects, set_strategy
.exportzp MODE_FRONT, MODE_LEVEL, MODE_TRAINING, MODE_RESULTS
MODE_FRONT    = 0   ; a front-end screen: the ship is hidden
MODE_LEVEL    = 1   ; a level: the ship flies, steers and fires
MODE_TRAINING = 2   ; the training flight: a level without enemies' fire
MODE_RESULTS  = 3   ; the level is over: the results are shown

MAP_POKE = 92       ; byte, 24-bit address: write the byte

.segment "HIGHRAM"
levelstart: .res 3  ; where the current map began, for a restart

.segment "CODE01"

; ---------------------------------------------------------------------------------------------
; Runs the map records that are due, from MAPBANK:MAPPTR, until a record makes the script
; wait or the script ends. The records are those of the runtime's map machine (a subset:
; spawn, wait, music, jump, byte write, the dots, the fades and the wait for a dark screen; the
; end or any other record stops the run).
; Keeps A8 I16.
run_map_records:
  .a8
  .i16
  php
  ai16
  lda #64
  sta zp_tmp2               ; record budget per run
@next:
  dec zp_tmp2
  bne :+
  jmp @stop
: lda MAPPTR
  ora #$8000
  sta zp_map
  a8
  lda MAPBANK
  sta zp_map+2
  lda [zp_map]
  cmp #MAP_SPAWN
  beq @spawn
  cmp #MAP_WAIT
  bne :+
  jmp @wait
: cmp #MAP_JUMP
  bne :+
  jmp @jump
: cmp #MAP_MUSIC
  bne :+
  jmp @music
: cmp #MAP_POKE
  bne :+
  jmp @poke
: cmp #MAP_NO_DOTS
  bne :+
  jmp @dots
: cmp #MAP_GRID
  bne :+
  jmp @dots
: cmp #MAP_DUST
  bne :+
  jmp @dots
: cmp #MAP_FADE_IN
  bne :+
  jmp @fade_in
: cmp #MAP_FADE_OUT
  bne :+
  jmp @fade_out
: cmp #MAP_WAIT_DARK
  bne :+
  jmp @wait_dark
: jmp @stop

@spawn:
  ai16
  jsr alloc_object
  beq @spawned              ; the pool is full: the record's fields are dropped
  ldy #3
  lda [zp_map],y
  sta a:AL_WORLDX,x
  ldy #5
  lda [zp_map],y
  sta a:AL_WORLDY,x
  ldy #7
  lda [zp_map],y
  clc
  phx
  ldx INTERNALPLAYPT
  beq :+
  adc a:AL_WORLDZ,x
: plx
  sta a:AL_WORLDZ,x
  ldy #9
  lda [zp_map],y
  sta a:AL_SHAPE,x
  ldy #11
  lda [zp_map],y
  sta a:AL_STRATPTR,x
  a8
  ldy #13
  lda [zp_map],y
  sta a:AL_STRATPTR+2,x
  lda #TYPE_MAP_OBJECT
  sta a:AL_TYPE,x
  a16
@spawned:
  stx LASTMAPOBJ
  ldy #1
  lda [zp_map],y
  sta MAPCNT
  lda MAPPTR
  clc
  adc #14
  sta MAPPTR
  lda MAPCNT
  beq :+
  jmp @stop
: jmp @next

@wait:
  ai16
  ldy #1
  lda [zp_map],y
  sta MAPCNT
  lda MAPPTR
  clc
  adc #3
  sta MAPPTR
  lda MAPCNT
  beq :+
  jmp @stop
: jmp @next

@jump:
  ai16
  ldy #1
  lda [zp_map],y
  and #$7FFF
  sta MAPPTR
  a8
  ldy #3
  lda [zp_map],y
  sta MAPBANK
  a16
  jmp @next

@music:
  a8
  lda PSHIPFLAGS2
  bmi :+
  ldy #1
  lda [zp_map],y
  sta BGM_MUSIC
  stz BGMCNT
: ai16
  lda MAPPTR
  clc
  adc #2
  sta MAPPTR
  jmp @next

@poke:
  ai16
  ldy #2
  lda [zp_map],y
  sta zp_ptr2
  ldy #3
  lda [zp_map],y
  a8
  xba
  sta zp_ptr2+2
  ldy #1
  lda [zp_map],y
  sta [zp_ptr2]
  ai16
  lda MAPPTR
  clc
  adc #5
  sta MAPPTR
  jmp @next

; The dots mode the runtime draws by: 0 none, 1 the ground grid, -1 space dust.
@dots:
  ai16
  and #$00FF
  sec
  sbc #MAP_NO_DOTS
  lsr a                     ; 0, 1 or 2
  cmp #2
  bne :+
  lda #$FFFF
: sta DOTSFLAG
  bra @one_byte

@fade_in:
  jsr fade_in
  bra @one_byte
@fade_out:
  jsr fade_out
  bra @one_byte
@wait_dark:
  jsr screen_dark
  bcs @one_byte
  jmp @stop                 ; the record stays: the next frame looks again
@one_byte:
  ai16
  inc MAPPTR
  jmp @next

@stop:
  plp
  rts

; ---------------------------------------------------------------------------------------------
; Starts the map at MAPBANK:MAPPTR: clears the objects of the last map, puts the ship back at
; the origin, resets the interpreter, runs the map's first records and sets up the screen for
; the kind of map they declared. Keeps A8 I16.
start_prepared_map:
  .a8
  .i16
  php
  a8
  lda MAPBANK
  sta levelstart+2
  ai16
  lda MAPPTR
  sta levelstart
  jsr clear_objects
  jsr ensure_player_objects
  ldx INTERNALPLAYPT
  beq :+
  stz a:AL_WORLDX,x
  stz a:AL_WORLDY,x
  stz a:AL_WORLDZ,x
  lda #0
  sta f:$7E0000 + ALX_STRATSTATE,x  ; the ship starts afresh
  ldy PCBOXOBJ_B
  beq :+
  lda #SHIELD_FULL
  sta a:AL_HP,y             ; with its shield whole
: stz PVIEWPOSX             ; the camera back at the origin
  stz PVIEWPOSX+2
  stz PVIEWPOSX+4
  stz LASTPLAYZ
  stz MAPCNT
  stz LASTMAPOBJ
  stz MAPJSRPTR
  stz NUMMAPJSR
  stz NUMMAPLOOPS
  stz LEVELDISTANCE
  stz LEVELFINISHED
  stz DOTSFLAG              ; no dots unless the map asks for them
  a8
  stz BGFLAGS
  stz GAMEFLAGS
  stz SPECIALOBJTOTAL
  stz SPECIALS_DEAD
  stz CLB2
  stz MSG_COUNT1
  stz MSG_COUNT2
  lda #MODE_FRONT
  sta MAPKIND
  jsr run_map_records
  jsr setup_screen
  plp
  rts

; The cartridge's map start-up: the runtime has written the map to MAPPTR and MAPBANK.
.export INITGAME_L
INITGAME_L:
  .a8
  .i16
  jsr start_prepared_map
  rtl

; Restarts the current map after a lost life (the runtime calls it when BGFLAGS bit 0 is set).
.export RESTART_L
RESTART_L:
  .a8
  .i16
  php
  ai16
  lda levelstart
  sta MAPPTR
  a8
  lda levelstart+2
  sta MAPBANK
  jsr start_prepared_map
  plp
  rtl

; ---------------------------------------------------------------------------------------------
; The per-frame object update: carries the map script on by the distance the ship flew.
.export UPDATE_OBJECTS_L
UPDATE_OBJECTS_L:
  .a8
  .i16
  php
  ai16
  ldx INTERNALPLAYPT
  beq @done
  lda a:AL_WORLDZ,x
  tay
  sec
  sbc LASTPLAYZ
  sta zp_tmp
  sty LASTPLAYZ
  clc
  adc LEVELDISTANCE
  sta LEVELDISTANCE
  a8
  lda MAPKIND
  cmp #MODE_RESULTS
  beq @done
  a16
  lda MAPCNT
  sec
  sbc zp_tmp
  sta MAPCNT
  bpl @done
  jsr run_map_records
@done:
  plp
  rtl

; ---------------------------------------------------------------------------------------------
; Sets the strategy of record X to the 24-bit address in zp_ptr2. Keeps A8 I16.
set_strategy:
  .a8
  .i16
  php
  a16
  lda zp_ptr2
  sta a:AL_STRATPTR,x
  a8
  lda zp_ptr2+2
  sta a:AL_STRATPTR+2,x
  plp
  rts

.macro strategy_of address
  a16
  lda #.loword(address)
  sta zp_ptr2
  a8
  lda #^address
  sta zp_ptr2+2
.endmacro

; Carry set when record X is in the active list. Keeps A8 I16.
is_active_record:
  php
  ai16
  stx zp_tmp
  ldy ALLST
@loop:
  beq @no
  cpy zp_tmp
  beq @yes
  lda a:AL_NEXT,y
  tay
  bra @loop
@yes:
  plp
  sec
  rts
@no:
  plp
  clc
  rts

; Makes sure the ship, its three collision boxes and the strategy dummy exist with their
; strategies: the continue screen empties the object pool, and a new map needs them back.
; Keeps A8 I16.
ensure_player_objects:
  .a8
  .i16
  php
  ai16
  ldx INTERNALPLAYPT
  beq @new_player
  jsr is_active_record
  bcs @player
@new_player:
  jsr alloc_object
  stx INTERNALPLAYPT
  stx PLAYPT
@player:
  strategy_of PLAYER_STRAT
  jsr set_strategy
  a8
  lda #TYPE_MAP_OBJECT
  sta a:AL_TYPE,x
  ai16
  ldx PCBOXOBJ_B
  strategy_of BOXB_STRAT
  jsr ensure_one
  stx PCBOXOBJ_B
  ldx PCBOXOBJ_LW
  strategy_of BOXLW_STRAT
  jsr ensure_one
  stx PCBOXOBJ_LW
  ldx PCBOXOBJ_RW
  strategy_of BOXRW_STRAT
  jsr ensure_one
  stx PCBOXOBJ_RW
  ldx DUMMYOBJ
  strategy_of DUMMY_STRAT
  jsr ensure_one
  stx DUMMYOBJ
  plp
  rts

; Record X (0 for none) becomes an active object with the strategy in zp_ptr2; a new one is
; allocated when X is not active. Returns the record in X.
ensure_one:
  .a8
  .i16
  cpx #0
  beq @new
  jsr is_active_record
  bcs @set
@new:
  jsr alloc_object
  beq @none
@set:
  jsr set_strategy
@none:
  rts
