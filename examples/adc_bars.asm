; adc_bars.asm: reads RA0 with the PIC16C715's A/D converter and shows the level as a bar of
; eight LEDs on PORTB. Uses a lookup table in the second page of program memory (0x100), so the
; file has gaps: words 1..3 and between the code and the table are not given.
; RC oscillator, watchdog on (cleared in the main loop), power-up timer off, brown-out reset and
; memory parity check on.

        LIST    P=16C715
        #include <p16c715.inc>
        ERRORLEVEL -302         ; bank 1 registers are reached with RP0 set

        __CONFIG _RC_OSC & _WDT_ON & _PWRTE_OFF & _BODEN_ON & _MPEEN_ON & _CP_OFF

level   EQU     0x20

        ORG     0x000
reset   goto    main

        ORG     0x004
isr     retfie

main    clrf    PORTB
        bsf     STATUS, RP0     ; bank 1
        clrf    TRISB           ; PORTB: eight LED outputs
        movlw   0x02            ; RA0, RA1 analog, Vref = Vdd
        movwf   ADCON1
        bcf     STATUS, RP0
        movlw   b'11000001'     ; internal RC clock for the A/D, channel 0, converter on
        movwf   ADCON0

loop    clrwdt
        call    settle
        bsf     ADCON0, GO      ; start a conversion
wait    btfsc   ADCON0, GO
        goto    wait
        swapf   ADRES, W        ; top three bits of the result pick the bar
        movwf   level
        rrf     level, F
        movlw   0x07
        andwf   level, W
        call    bars
        movwf   PORTB
        goto    loop

; The input's sampling capacitor needs about 20 us after a channel change or a conversion.
settle  movlw   d'7'
        movwf   level
s1      decfsz  level, F
        goto    s1
        return

        ORG     0x100
bars    movwf   level           ; W = 0..7 -> bar of 1..8 lit LEDs
        movlw   HIGH bars
        movwf   PCLATH
        movf    level, W
        addwf   PCL, F
        retlw   b'00000001'
        retlw   b'00000011'
        retlw   b'00000111'
        retlw   b'00001111'
        retlw   b'00011111'
        retlw   b'00111111'
        retlw   b'01111111'
        retlw   b'11111111'

        END
