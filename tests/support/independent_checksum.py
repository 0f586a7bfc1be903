"""The PIC16C715's device checksum, computed apart from the program's code: the 14-bit words
summed over the program memory the configuration word leaves readable (CP1:CP0 in bits 5:4;
gpasm's _CP_ values set every copy of the pair alike), the configuration word itself, and under
protection the ID words' low nibbles with ID 0 the most significant.

Run as a script, it reads a HEX file with intelhex (absent bytes read 0xFF) and prints the four
hex digits.
"""
import sys


def device_checksum(word, config, id_word, program_words=2048):
    """`word(a)` and `id_word(i)` give the 14-bit program word at address a and ID word i;
    returns the 16-bit sum and whether the configuration word protects code."""
    readable = {3: program_words, 2: 1024, 1: 512, 0: 0}[(config >> 4) & 3]
    total = sum(word(a) & 0x3FFF for a in range(readable)) + (config & 0x3FFF)
    protected = readable < program_words
    if protected:
        total += int("".join("%X" % (id_word(i) & 0xF) for i in range(4)), 16)
    return total & 0xFFFF, protected


def main(path):
    from intelhex import IntelHex
    h = IntelHex(path)

    def word(address):
        return (h[2 * address] | (h[2 * address + 1] << 8)) & 0x3FFF

    total, _ = device_checksum(word, word(0x2007), lambda i: word(0x2000 + i))
    print("%04X" % total)


if __name__ == "__main__":
    main(sys.argv[1])
