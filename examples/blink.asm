; blink.asm: blinks an LED on RB0 of a PIC16C715 at about 1 Hz with a 4 MHz crystal.
; The configuration word is the programmer's default: HS oscillator, power-up timer on,
; watchdog, brown-out reset and memory parity check off (0x3F32).

        LIST    P=16C715
        #include <p16c715.inc>
        ERRORLEVEL -302         ; bank 1 registers are reached with RP0 set

        __CONFIG _HS_OSC & _WDT_OFF & _PWRTE_ON & _BODEN_OFF & _MPEEN_OFF & _CP_OFF

count1  EQU     0x20            ; delay counters in bank 0's general purpose RAM
count2  EQU     0x21
count3  EQU     0x22

        ORG     0x000
reset   goto    main

        ORG     0x004
isr     retfie                  ; no interrupt is enabled

main    clrf    PORTB
        bsf     STATUS, RP0     ; bank 1: TRISB, ADCON1
        movlw   b'11111110'     ; RB0 drives the LED, the rest stay inputs
        movwf   TRISB
        movlw   0x03            ; RA0..RA3 digital
        movwf   ADCON1
        bcf     STATUS, RP0     ; back to bank 0

loop    bsf     PORTB, RB0
        call    delay
        bcf     PORTB, RB0
        call    delay
        goto    loop

; About half a second at 1 us per instruction: 3 nested loops.
delay   movlw   d'3'
        movwf   count3
d3      movlw   d'217'
        movwf   count2
d2      movlw   d'255'
        movwf   count1
d1      decfsz  count1, F
        goto    d1
        decfsz  count2, F
        goto    d2
        decfsz  count3, F
        goto    d3
        return

        END
