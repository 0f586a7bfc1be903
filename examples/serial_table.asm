; serial_table.asm: shows the part's own serial number on PORTB, high byte, then low byte, each
; for about a second. The serial is not in the source: the table at 0x0400 holds two RETLW 0
; placeholders, which corvane-cli batch --serial-into retlw:0x400:2 replaces in each part with
; RETLW of the serial's bytes, most significant first. The firmware reads them with a computed
; CALL. The configuration word is the programmer's default (0x3F32).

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
        clrf    TRISB           ; PORTB drives eight LEDs
        movlw   0x03            ; RA0..RA3 digital
        movwf   ADCON1
        bcf     STATUS, RP0     ; back to bank 0

loop    movlw   0               ; byte 0: the serial's high byte
        call    serial
        movwf   PORTB
        call    delay
        movlw   1               ; byte 1: its low byte
        call    serial
        movwf   PORTB
        call    delay
        goto    loop

; About a second at 1 us per instruction: 3 nested loops.
delay   movlw   d'6'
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

; W = byte number (0 the most significant) -> W = that byte of the serial. PCLATH holds the
; table's high address bits before the jump; PCL reads 0x00 here (the next word's, 0x0400).
serial  movwf   count1
        movlw   HIGH serial_bytes
        movwf   PCLATH
        movf    count1, W
        goto    serial_jump

        ORG     0x03FF
serial_jump
        addwf   PCL, F          ; to serial_bytes + W
serial_bytes                    ; 0x0400: the batch's table, one RETLW a byte
        retlw   0               ; high byte
        retlw   0               ; low byte

        END
