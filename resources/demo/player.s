; The player's ship and what it carries: the flight along the level's path, steering and
; firing from the pad, the three collision boxes that take the enemies' fire, the lasers, and
; the loss of a life.
.include "zorvane.inc"

.importzp zp_ptr2, zp_tmp, zp_tmp2, zp_tmp3, zp_obj
.import queue_sfx, spawn_at, near_box, random, sine8, results_frame, fade_out, screen_dark
.import ALLST, ALDEAD, INTERNALPLAYPT, PCBOXOBJ_B, PCBOXOBJ_LW, PCBOXOBJ_RW
.import CONT0, JOY1L, TRIG0, MAPKIND, GAMEFLAGS, LIVES, LEVELFINISHED, BGFLAGS
.import SPECWEPCNT, SPECIALDELAY, BOMB_STRAT
.import PVIEWPOSX, OUTDIST, M_METERS, M_BOOSTANIM, SPLAYERFLYMODE, PLAYERFLYMODE, SHADOWHEIGHT
.import SHAPE_SHIP, SHAPE_LASER, NUKE
.importzp MODE_LEVEL, MODE_TRAINING, MODE_RESULTS

.export PLAYER_STRAT, BOXB_STRAT, BOXLW_STRAT, BOXRW_STRAT, DUMMY_STRAT, LASER_STRAT
.export VIEWOUTOFLB1_STRAT

SHIP_STATE_NEW    = 0
SHIP_STATE_FLYING = 1
SHIP_STATE_DYING  = 2
SHIP_STATE_GONE   = 3
SHIP_STATE_FADING = 4    ; lost: the screen fades out before the restart or the game over

CRUISE_SPEED = 24        ; world units per frame along z
STEER_STEP   = 5
STEER_LIMIT_X = 560
STEER_LIMIT_Y = 360
LASER_SPEED  = 96
LASER_LIFE   = 28
FIRE_DELAY   = 7
DEATH_FRAMES = 90
GROUND_Y     = 96        ; the ground's height under the path (y grows downwards)
LOW_FLIGHT   = 96        ; nearer the ground than this, the ship casts a drop shadow
FLY_LOW      = $08       ; PLAYERFLYMODE: the ship flies low over the ground

; The ship's workspace in its extended record: steering offsets from the path and the delay
; before the next shot.
SHIP_STEERX = ALX_HOMEX
SHIP_STEERY = ALX_HOMEY
SHIP_FIRE   = ALX_TIMER

.segment "CODE01"

; ---------------------------------------------------------------------------------------------
; The ship. Hidden on the front-end screens; flies, steers and fires in levels and training;
; cruises on while the results are shown.
PLAYER_STRAT:
  .a8
  .i16
  lda MAPKIND
  cmp #MODE_LEVEL
  beq @flight
  cmp #MODE_TRAINING
  beq @flight
  cmp #MODE_RESULTS
  beq @flight
  ai16
  stz a:AL_SHAPE,x
  a8
  rtl
@flight:
  lda ALX_STRATSTATE,x
  beq ship_new
  cmp #SHIP_STATE_FLYING
  bne :+
  jmp ship_flying
: cmp #SHIP_STATE_DYING
  bne :+
  jmp ship_dying
: cmp #SHIP_STATE_FADING
  bne :+
  jmp ship_fading
: rtl

ship_new:
  .a8
  .i16
  ai16
  lda #.loword(SHAPE_SHIP)
  sta a:AL_SHAPE,x
  stz SHIP_STEERX,x
  stz SHIP_STEERY,x
  stz SHIP_FIRE,x
  lda #320
  sta OUTDIST
  lda #1
  sta M_METERS
  ldy PCBOXOBJ_B
  beq :+
  a8
  lda #SHIELD_FULL
  sta a:AL_HP,y
: a8
  lda #CRUISE_SPEED
  sta a:AL_SPEED,x
  lda #40
  sta M_BOOSTANIM
  stz SPLAYERFLYMODE
  lda #SHIP_STATE_FLYING
  sta ALX_STRATSTATE,x
  ; fall through into the first frame of flight

ship_flying:
  .a8
  .i16
  ; A shield run down to nothing (or below) loses the ship.
  ldy PCBOXOBJ_B
  beq :+
  lda a:AL_HP,y
  beq @lost
  bmi @lost
: lda MAPKIND
  cmp #MODE_RESULTS
  beq @results
  jsr steer
  jsr fire
  bra @cruise
@results:
  jsr results_frame
@cruise:
  jsr fly_along_path
  jsr mark_low_flight
  jsr place_camera
  rtl
@lost:
  lda PLAYERFLYMODE
  and #.lobyte(~FLY_LOW)    ; a lost ship casts no shadow
  sta PLAYERFLYMODE
  lda #SHIP_STATE_DYING
  sta ALX_STRATSTATE,x
  ai16
  lda #DEATH_FRAMES
  sta SHIP_FIRE,x
  stz a:AL_SHAPE,x
  a8
  lda GAMEFLAGS
  ora #$02                  ; the ship is lost: the runtime stops the music
  sta GAMEFLAGS
  ; a burst of particles where the ship was
  lda a:AL_SFLAGS,x
  ora #$10
  sta a:AL_SFLAGS,x
  lda #1
  sta a:AL_SBYTE3,x
  lda #40
  sta a:AL_SBYTE2,x
  lda #24
  sta a:AL_SBYTE1,x
  lda #SFX_EXPLODE
  jsr queue_sfx
  rtl

ship_dying:
  .a8
  .i16
  stz a:AL_SBYTE3,x         ; no new particles; the burst goes on fading
  jsr place_camera
  ai16
  dec SHIP_FIRE,x
  a8
  beq :+
  rtl
: lda a:AL_SFLAGS,x
  and #$EF
  sta a:AL_SFLAGS,x
  lda #SHIP_STATE_FADING
  sta ALX_STRATSTATE,x
  jsr fade_out
  rtl

ship_fading:
  .a8
  .i16
  jsr place_camera
  jsr screen_dark
  bcs :+
  rtl
: lda #SHIP_STATE_GONE
  sta ALX_STRATSTATE,x
  lda LIVES
  beq @over
  dec a
  sta LIVES
  beq @over
  lda BGFLAGS
  ora #$01                  ; ask the runtime to restart the map
  sta BGFLAGS
  rtl
@over:
  lda #EXIT_GAME_OVER
  sta LEVELFINISHED
  stz LEVELFINISHED+1
  rtl

; Left and right, up and down move the ship off its path within limits; the ship banks into
; the turn and pitches with the climb.
.macro steer_axis offset, minus_button, plus_button, rotation, minus_angle, plus_angle, limit
  .local plus, limited
  ai16
  lda offset,x
  sta zp_tmp2
  a8
  lda zp_tmp
  and #>minus_button
  beq plus
  lda #minus_angle
  sta a:rotation,x
  ai16
  lda zp_tmp2
  sec
  sbc #STEER_STEP
  sta zp_tmp2
  a8
plus:
  lda zp_tmp
  and #>plus_button
  beq limited
  lda #plus_angle
  sta a:rotation,x
  ai16
  lda zp_tmp2
  clc
  adc #STEER_STEP
  sta zp_tmp2
limited:
  ai16
  lda #limit
  sta zp_tmp3
  lda zp_tmp2
  jsr clamp
  sta offset,x
  a8
.endmacro

steer:
  .a8
  .i16
  stz a:AL_ROTZ,x
  stz a:AL_ROTX,x
  lda CONT0
  sta zp_tmp
  steer_axis SHIP_STEERX, PAD_LEFT, PAD_RIGHT, AL_ROTZ, $10, $F0, STEER_LIMIT_X
  steer_axis SHIP_STEERY, PAD_UP, PAD_DOWN, AL_ROTX, $F8, $08, STEER_LIMIT_Y
  rts

; A (A16, a small signed value) limited to -zp_tmp3 .. +zp_tmp3.
clamp:
  .a16
  pha
  sec
  sbc zp_tmp3
  bmi @not_high
  pla
  lda zp_tmp3
  rts
@not_high:
  pla
  pha
  clc
  adc zp_tmp3
  bpl @inside
  pla
  lda zp_tmp3
  eor #$FFFF
  inc a
  rts
@inside:
  pla
  rts

; B or Y held fires a laser every few frames; A launches a bomb while any are left.
fire:
  .a8
  .i16
  ai16
  lda SHIP_FIRE,x
  beq :+
  dec SHIP_FIRE,x
: jsr launch_bomb
  ai16
  lda JOY1L
  and #PAD_B | PAD_Y
  beq @done
  lda SHIP_FIRE,x
  bne @done
  lda #FIRE_DELAY
  sta SHIP_FIRE,x
  stz zp_tmp
  stz zp_tmp2
  lda #64
  sta zp_tmp3
  lda #.loword(LASER_STRAT)
  sta zp_ptr2
  a8
  lda #^LASER_STRAT
  sta zp_ptr2+2
  jsr spawn_at
  beq @done
  ai16
  lda #.loword(SHAPE_LASER)
  sta a:AL_SHAPE,y
  a8
  lda #LASER_LIFE
  sta a:AL_COUNT,y
  lda #SFX_LASER
  jsr queue_sfx
@done:
  a8
  rts

; A pressed launches a bomb from the stock (SPECWEPCNT), one at a time (SPECIALDELAY counts
; down the frames until the next may go).
BOMB_DELAY = 40
BOMB_LIFE = 24
launch_bomb:
  a8
  lda SPECIALDELAY
  beq :+
  dec SPECIALDELAY
  rts
: ai16
  lda TRIG0
  and #PAD_A
  beq @none
  lda SPECWEPCNT
  beq @none
  dec SPECWEPCNT
  stz zp_tmp
  stz zp_tmp2
  lda #96
  sta zp_tmp3
  lda #.loword(BOMB_STRAT)
  sta zp_ptr2
  a8
  lda #^BOMB_STRAT
  sta zp_ptr2+2
  jsr spawn_at
  beq @none
  ai16
  lda #.loword(NUKE)
  sta a:AL_SHAPE,y
  a8
  lda #BOMB_LIFE
  sta a:AL_COUNT,y
  lda #BOMB_DELAY
  sta SPECIALDELAY
  lda #SFX_ENEMYSHOT
  jsr queue_sfx
@none:
  a8
  rts

; The ship moves on along z; its x and y follow the level's winding path plus the steering.
fly_along_path:
  .a8
  .i16
  ai16
  lda a:AL_SPEED,x
  and #$00FF
  clc
  adc a:AL_WORLDZ,x
  sta a:AL_WORLDZ,x
  ; path x: 2 sin(z / 32), path y: sin(z / 64) / 2
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  jsr sine8
  asl a
  clc
  adc SHIP_STEERX,x
  sta a:AL_WORLDX,x
  lda a:AL_WORLDZ,x
  xba
  and #$00FF
  asl a
  asl a
  jsr sine8
  cmp #$8000
  ror a
  clc
  adc SHIP_STEERY,x
  sta a:AL_WORLDY,x
  a8
  rts

; The ground lies GROUND_Y below the path's middle. While the ship is above it and nearer to it
; than LOW_FLIGHT, it flies low and casts a drop shadow on it (the runtime draws the shadows
; while PLAYERFLYMODE has bit 3 set, on the ground at SHADOWHEIGHT). Steered below the ground's
; height, it casts none.
mark_low_flight:
  .a8
  .i16
  ai16
  lda #GROUND_Y
  sta SHADOWHEIGHT
  sec
  sbc a:AL_WORLDY,x         ; the height above the ground
  bmi @high
  cmp #LOW_FLIGHT
  bcs @high
  a8
  lda PLAYERFLYMODE
  ora #FLY_LOW
  bra @store
@high:
  a8
  lda PLAYERFLYMODE
  and #.lobyte(~FLY_LOW)
@store:
  sta PLAYERFLYMODE
  rts

; The camera follows the ship from behind, half as far off the path.
place_camera:
  .a8
  .i16
  ai16
  lda a:AL_WORLDX,x
  cmp #$8000
  ror a
  sta PVIEWPOSX
  lda a:AL_WORLDY,x
  cmp #$8000
  ror a
  sta PVIEWPOSX+2
  lda a:AL_WORLDZ,x
  sta PVIEWPOSX+4
  a8
  rts

; ---------------------------------------------------------------------------------------------
; The three collision boxes ride with the ship: the body (which holds the shield) and the
; two wings.
BOXB_STRAT:
  .a8
  .i16
  stx PCBOXOBJ_B
  lda #0
  bra box_follow
BOXLW_STRAT:
  .a8
  .i16
  stx PCBOXOBJ_LW
  lda #1
  bra box_follow
BOXRW_STRAT:
  .a8
  .i16
  stx PCBOXOBJ_RW
  lda #2
box_follow:
  ai16
  and #$00FF
  beq @offset              ; the body sits on the ship
  cmp #1
  bne :+
  lda #.loword(-72)        ; the left wing
  bra @offset
: lda #72                  ; the right wing
@offset:
  ldy INTERNALPLAYPT
  beq @done
  clc
  adc a:AL_WORLDX,y
  sta a:AL_WORLDX,x
  lda a:AL_WORLDY,y
  sta a:AL_WORLDY,x
  lda a:AL_WORLDZ,y
  sta a:AL_WORLDZ,x
@done:
  a8
  rtl

; The strategy dummy: the anchor the start-up creates; it does nothing.
DUMMY_STRAT:
VIEWOUTOFLB1_STRAT:
  rtl

; ---------------------------------------------------------------------------------------------
; A laser: flies on for a short while and hits the first target in its way. It bends a little
; towards the nearest target ahead, as the ship's targeting computer guides it.
LASER_HIT_XY = 64
LASER_SEEK_XY = 320
LASER_SEEK_Z = 1600
LASER_TURN = 10
LASER_STRAT:
  .a8
  .i16
  dec a:AL_COUNT,x
  bne :+
  jmp laser_expire
: ai16
  lda a:AL_WORLDZ,x
  clc
  adc #LASER_SPEED
  sta a:AL_WORLDZ,x
  stz zp_tmp3               ; the target to seek, none yet
  ldy ALLST
@next:
  bne :+
  jmp @seek
: a8
  lda a:AL_COLLFLAGS,y
  lsr a
  bcc @skip
  lda a:AL_HP,y
  beq @skip
  ai16
  lda #LASER_HIT_XY
  sta zp_tmp
  lda #LASER_SPEED
  sta zp_tmp2
  jsr near_box
  bcs @hit
  ; a target ahead within reach is sought
  lda zp_tmp3
  bne @skip
  lda #LASER_SEEK_XY
  sta zp_tmp
  lda #LASER_SEEK_Z
  sta zp_tmp2
  jsr near_box
  bcc @skip
  lda a:AL_WORLDZ,y
  sec
  sbc a:AL_WORLDZ,x
  bmi @skip
  sty zp_tmp3
@skip:
  ai16
  lda a:AL_NEXT,y
  tay
  bra @next
@hit:
  a8
  lda a:AL_HITFLAGS,y
  ora #HIT_BY_PLAYER
  sta a:AL_HITFLAGS,y
  lda a:AL_HP,y
  dec a
  sta a:AL_HP,y
  jmp laser_expire
@seek:
  ai16
  ldy zp_tmp3
  beq @done
  lda a:AL_WORLDX,y
  jsr laser_turn_x
  lda a:AL_WORLDY,y
  jsr laser_turn_y
@done:
  a8
  rtl

; Moves the laser's x (or y) at most LASER_TURN towards A (A16).
laser_turn_x:
  .a16
  sec
  sbc a:AL_WORLDX,x
  jsr limit_turn
  clc
  adc a:AL_WORLDX,x
  sta a:AL_WORLDX,x
  rts
laser_turn_y:
  .a16
  sec
  sbc a:AL_WORLDY,x
  jsr limit_turn
  clc
  adc a:AL_WORLDY,x
  sta a:AL_WORLDY,x
  rts
limit_turn:
  .a16
  bmi @negative
  cmp #LASER_TURN
  bcc :+
  lda #LASER_TURN
: rts
@negative:
  cmp #.loword(-LASER_TURN)
  bcs :+
  lda #.loword(-LASER_TURN)
: rts

laser_expire:
  a8
  lda #1
  sta ALDEAD
  rtl
