/*
 * corvlink: drives a PIC16C715 in a bit-banged programming adapter on a PC parallel port.
 *
 * This header is the library's whole ABI. Every argument and result is a signed 32-bit integer
 * passed by value (WriterPortOpen's buffer and WriterPortSelect's text aside); nothing is owned or
 * freed across the boundary. Between calls the library keeps only what a program chose for the
 * rest of the process (WriterTimingSet, WriterBitWaitSet, WriterOverprogramSet, WriterPortSelect)
 * and the pulses it measured (WriterPulseStat); the device functions otherwise depend on nothing
 * but the part's own address counter.
 *
 * Calling order for device work: WriterInit, WriterModeSet, one word operation for each address
 * from 0 upward (each steps the part's address counter by one), at most one configuration
 * operation, then WriterInit. Call WriterPortOpen once before the first device call of a run to
 * learn whether the port can be driven at all; the eight device functions cannot say so.
 *
 * The port backend is chosen at the first device call from the environment variable CORVLINK_PORT
 * (unset or "auto", "direct", "ppdev:DEVICE", "ftdi:[DEVICE][,OPTION]...", "sim:FILE[,OPTION]...")
 * and kept for the process unless WriterPortSelect replaces it; CORVLINK_TRACE=FILE appends every
 * port access and wait to FILE as text, or writes them as a waveform when FILE ends
 * in .vcd. docs/corvlink.md describes both.
 */
#ifndef CORVLINK_H
#define CORVLINK_H

#if defined(_WIN32)
#define CORVLINK_CALL __stdcall
#define CORVLINK_API
#else
#define CORVLINK_CALL
#define CORVLINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Success code of RomCodeWrite, ConfigWrite and ElseCheck. Lies outside 0..0xFFFF, so it is
 * never mistaken for a word read back. */
enum { kWriterOk = 0xFFFFF };

/* The 14-bit word (bits 31..14 ignored) in bits 15..2, with odd parity of its odd-numbered bits in
 * bit 1 and even parity of its even-numbered bits in bit 0. Never 0xFFFF. No port access. */
CORVLINK_API int CORVLINK_CALL MakeParity(int word);

/* Reads the word at the part's address counter and steps the counter. kWriterOk if it read
 * 0xFFFF (erased), else the 16-bit word read. */
CORVLINK_API int CORVLINK_CALL ElseCheck(int port, int timing);

/* Programs the 14-bit word at the address counter with up to 25 programming pulses and steps the
 * counter in every case. A word of exactly 0xFFFF is not programmed. mode 1 leaves the parity
 * bits out of the read-back compare. kWriterOk, or the 16-bit word read after the 25th pulse. */
CORVLINK_API int CORVLINK_CALL RomCodeWrite(int mode, int port, int word, int timing);

/* Reads the 16-bit encoded word at the address counter and steps the counter. */
CORVLINK_API int CORVLINK_CALL RomCodeRead(int port, int timing);

/* Programs the configuration word (14 bits) with up to 25 pulses; success when the part reads back
 * the encoded word with both parity bits set. kWriterOk, or the word read after the 25th pulse.
 * Leaves the address counter at the configuration word: call WriterInit afterwards. */
CORVLINK_API int CORVLINK_CALL ConfigWrite(int port, int config, int timing);

/* Reads the 16-bit encoded configuration word. Leaves the address counter at it. */
CORVLINK_API int CORVLINK_CALL ConfigRead(int port, int timing);

/* Puts the address counter at the first of the part's four ID words (word address 0x2000; byte
 * address 0x4000 in a HEX file) with Load Configuration, from anywhere in program memory. The word
 * operations then work on the ID words one after the other, each stepping the counter:
 * RomCodeWrite programs one (25 tries, mode, the skipped 0xFFFF and overprogramming as for a
 * program word), RomCodeRead and ElseCheck read one. As after a configuration operation, leave
 * programming mode (WriterInit) before any other word operation or configuration operation. */
CORVLINK_API void CORVLINK_CALL IdAddressSet(int port, int timing);

/* Switches the part off and puts the port's lines in their idle state. */
CORVLINK_API void CORVLINK_CALL WriterInit(int port);

/* Switches the part on in program/verify mode; the part sets its address counter to 0. */
CORVLINK_API void CORVLINK_CALL WriterModeSet(int port);

/* Results of WriterPortOpen. */
enum {
  kPortOpenOk = 0,       /* the port can be driven */
  kPortBadSetting = 1,   /* CORVLINK_PORT or CORVLINK_TRACE is malformed or names no usable file */
  kPortNoPermission = 2, /* the system refused access to the port or the device */
  kPortBusy = 3,         /* another driver or program holds the port */
  kPortNoDevice = 4,     /* no such parallel port or device */
  kPortLockedDown = 5,   /* kernel lockdown forbids direct port I/O */
  kPortRefused = 6,      /* this backend will not drive that port address */
  kPortSimFileError = 7, /* the simulated part's file is corrupt, unreadable or unwritable */
  kPortUnsupported = 8,  /* the backend does not exist on this platform */
  kPortSystemError = 9   /* any other failure of the system; the reason names it */
};

/* Makes the process's port backend ready to drive `port` and tells whether it can. Returns
 * kPortOpenOk, or one of the codes above with a one-line reason (cause and fix) copied into
 * reason[0..size-1], always NUL-terminated when size > 0. reason may be NULL when size is 0.
 * Calling it again for the same port is cheap and returns the same answer. When a port cannot be
 * driven, the device functions on it touch nothing and read what an empty adapter gives. */
CORVLINK_API int CORVLINK_CALL WriterPortOpen(int port, char *reason, int size);

/* Replaces the process's port setting between runs: `setting` in the form of CORVLINK_PORT
 * ("sim:FILE[,OPTION]...", "ftdi:[DEVICE][,OPTION]...", "ppdev:DEVICE", "direct", "auto"); NULL
 * reads CORVLINK_PORT again.
 * Call it with the part switched off (after WriterInit); a part left on is switched off first.
 * The backend in use is closed at once (a simulated part's memory saved and its lock released,
 * a ppdev device released), and the next WriterPortOpen or device call opens the new one. The
 * trace (CORVLINK_TRACE) goes on in the same file, with the time basis it was opened with.
 * Returns kPortOpenOk, or the code WriterPortOpen gives for the setting itself: kPortBadSetting
 * for a malformed one (or a simulated part in a setuid or setgid program), kPortUnsupported for
 * a real port on a build without one. Then no backend is kept at all: WriterPortOpen answers that
 * code with its reason, and the device functions touch nothing, until another setting is
 * selected; never is the earlier part driven in its place. */
CORVLINK_API int CORVLINK_CALL WriterPortSelect(const char *setting);

/* Chooses the part the device functions program, for the rest of the process: `name` as
 * Microchip or gpasm writes it ("PIC16C715", "p16c715" or "16c715", in any case), a part of the
 * library's list (corvane-cli parts). From then on the data frames, the erased value ElseCheck
 * compares with, the tries, the overprogramming counts, the configuration word's address and
 * MakeParity's encoding are that part's. A simulated part whose setting names no part=NAME and
 * whose port is made (or selected) after the call is that part too. Call it with the part
 * switched off. Returns 0, or -1 for a name of no listed part (or NULL), which changes nothing.
 * A program that never calls it programs the PIC16C715, as all the functions above describe. */
CORVLINK_API int CORVLINK_CALL WriterPartSelect(const char *name);

/* The adapter's lines as bits of the byte written to the port's data register (D0..D7 on DB-25
 * pins 2..9), and the eight line bytes built from them: the only values the library ever writes
 * there. Bits 6 and 7 are never set. */
enum {
  kLineData = 0x01,       /* data to the part (RB7): set while a one is clocked out */
  kLineClock = 0x02,      /* clock (RB6): set for the high half of every clock pulse */
  kLineReadEnable = 0x04, /* the adapter releases RB7 and returns the part's data on the input */
  kLineVpp = 0x08,        /* MCLR/VPP at the programming voltage: programming mode */
  kLineSupplyStep = 0x10, /* set only in the idle byte and the first step of mode entry */
  kLineSupplyOff = 0x20,  /* set only in the idle byte: VDD and VPP off */

  kLineIdle = kLineSupplyOff | kLineSupplyStep | kLineReadEnable, /* 0x34: the part unpowered */
  kLineModeEntry = kLineSupplyStep,                      /* 0x10: first step of entering the mode */
  kLineRest = kLineVpp,                                  /* 0x08: programming mode, all else low */
  kLineClockHighOne = kLineVpp | kLineClock | kLineData, /* 0x0B: clock high, data 1 */
  kLineClockLowOne = kLineVpp | kLineData,               /* 0x09: clock low, data 1 */
  kLineClockHighZero = kLineVpp | kLineClock,            /* 0x0A: clock high, data 0 */
  kLineReadLow = kLineVpp | kLineReadEnable,             /* 0x0C: read enable, clock low */
  kLineReadHigh = kLineVpp | kLineReadEnable | kLineClock /* 0x0E: read enable, clock high */
};

/* Adapter diagnostics: writes `line_byte` to the port's data register and returns the byte of its
 * input register read right after it (0..0xFF; port 0x40 reads 0x42, every other port port + 1).
 * Only the eight line bytes above are written: 0x34 idle, 0x10 mode entry, 0x08 rest, 0x0B,
 * 0x09, 0x0A, 0x0C, 0x0E; any other value is refused with -1 and nothing is touched. No
 * wait, no protocol: the caller owns the lines until it writes 0x34 (or calls WriterInit). On a
 * port that cannot be driven the write does nothing and the byte read is 0xFF. */
CORVLINK_API int CORVLINK_CALL WriterLineSet(int port, int line_byte);

/* Tells the library what the caller's TimingCount stands for: `timing` turns are 100 us. From
 * then on every wait of the device functions is a spin on the monotonic clock (CLOCK_MONOTONIC;
 * QueryPerformanceCounter on Windows) to a deadline count x 100 us / timing after the moment it
 * began, so a bit wait of timing / 10 lasts about 10 us and the programming pulse of timing 100 us,
 * however fast the counting loop runs at that moment. A program that never calls it keeps the
 * counting loop, in which a wait of n is n turns of the loop the calibration measured. A timing of
 * 0 or less goes back to the counting loop. Counts of 0 or less wait nothing either way; the line
 * traffic and the trace do not change. Returns the setting it replaces: the TimingCount given
 * before, or 0 for the counting loop. A simulated part without its realtime option never waits;
 * there the setting only says what its counts stand for (minpulse). */
CORVLINK_API int CORVLINK_CALL WriterTimingSet(int timing);

/* The bit wait, for the rest of the process: the pause between line bytes inside the commands and
 * frames, in microseconds from 1 to 10. The device functions give every such pause the count
 * timing x microseconds / 100 (signed, truncated toward zero), so under WriterTimingSet it lasts
 * `microseconds` on the monotonic clock; the default 10 is the count timing / 10 the protocol has
 * always used. For adapters whose lines settle faster than 10 us. The programming pulse keeps the
 * undivided timing (100 us), and switching the part on and off is unchanged. Returns 0, or -1 for
 * a value outside 1..10, which changes nothing. */
CORVLINK_API int CORVLINK_CALL WriterBitWaitSet(int microseconds);

/* Chooses how RomCodeWrite and ConfigWrite program, for the rest of the process. 0 (the default):
 * as described at each of them. 1: Microchip's EPROM programming algorithm for these parts,
 * for data retention over the part's life: a program word is programmed as before, up to 25
 * tries until it reads back, and a word that took N tries then gets 3N more programming pulses
 * with the same data (each a Load Data, Begin Programming, the pulse, End Programming; no
 * read-back); the configuration word gets 100 such pulses and then one read-back, kWriterOk if it
 * gives the encoded word with both parity bits set, else the word read. Results, the address
 * counter and the word of 0xFFFF that is not programmed stay as without it. Any other value counts
 * as 1. Returns the setting it replaces (0 or 1). */
CORVLINK_API int CORVLINK_CALL WriterOverprogramSet(int on);

/* Figures of WriterPulseStat. */
enum {
  kPulseCount = 0,    /* programming pulses measured since the process began or the last clear */
  kPulseShortest = 1, /* their shortest width, in nanoseconds */
  kPulseMedian = 2,   /* their median width (the lower middle one of an even count), ns */
  kPulseLongest = 3,  /* their longest width, ns */
  kPulseP99 = 4,      /* the width that 99 % of them do not exceed, ns */
  kPulseClear = 5     /* forgets the pulses measured so far; returns how many there were */
};

/* The programming pulses of the process as the library measured them: two reads of the monotonic
 * clock around each pulse wait (between Begin and End Programming), whatever the backend. Widths
 * are in nanoseconds, at most 2147483647; 0 when no pulse was measured. Returns -1 for any other
 * `figure`. The line trace (CORVLINK_TRACE, text form) also notes each width as a comment line. */
CORVLINK_API int CORVLINK_CALL WriterPulseStat(int figure);

/* Contexts of their own, for a program that drives several ports at once (several sockets, each
 * on a thread of its own). A context is everything the library keeps between calls for one port:
 * its setting and backend, its trace, its TimingCount, bit wait and overprogramming choice, and
 * its pulses. The functions above work on the calling thread's context, which is the process's
 * (CORVLINK_PORT, CORVLINK_TRACE) until the thread is bound to another. */

/* Handles run 1, 2, ... up to this one. */
enum { kWriterContextLast = 0x7FFFFFFF };

/* Makes a context for `setting` (CORVLINK_PORT's form; NULL: CORVLINK_PORT's value now, unset:
 * auto) tracing to the file `trace` as CORVLINK_TRACE does (NULL or empty: no trace). Nothing is
 * opened before its first device call or WriterPortOpen; a malformed setting is told there, as on
 * the process's port. Returns its handle, 1 or more, or 0 when no context could be made. */
CORVLINK_API int CORVLINK_CALL WriterContextOpen(const char *setting, const char *trace);

/* Binds the calling thread to the context `handle` (0: the process's again): every function of
 * this header called on the thread from then on works on it. Returns the handle the thread was
 * bound to before (0: the process's), or -1 for a handle that is not open, which changes nothing.
 * A context's device calls must come from one thread at a time. */
CORVLINK_API int CORVLINK_CALL WriterContextUse(int handle);

/* Closes the context `handle`; switch its part off first (WriterInit). The calling thread, when
 * bound to it, goes back to the process's context. Its port is closed (a simulated part's memory
 * saved, its lock released) once no thread is bound to it any more: at once when none is. Returns
 * 0, or -1 for a handle that is not open. */
CORVLINK_API int CORVLINK_CALL WriterContextClose(int handle);

#ifdef __cplusplus
}
#endif

#endif /* CORVLINK_H */
