/* A program of someone else's, built against the installed corvlink: programs the word 0x1234 at
 * address 0 of the part of CORVLINK_PORT and reads it back through the C ABI. */
#include <corvlink.h>
#include <stdio.h>

int main(void) {
  const int port = 0x378, timing = 0;
  char reason[256];
  if (WriterPortOpen(port, reason, (int)sizeof reason) != kPortOpenOk) {
    fprintf(stderr, "consumer: %s\n", reason);
    return 2;
  }
  WriterInit(port);
  WriterModeSet(port);
  const int written = RomCodeWrite(0, port, 0x1234, timing);
  WriterInit(port);
  WriterModeSet(port);
  const int read = RomCodeRead(port, timing);
  WriterInit(port);
  if (written != kWriterOk || read != MakeParity(0x1234)) {
    fprintf(stderr, "consumer: write gave 0x%X, read 0x%X\n", (unsigned)written, (unsigned)read);
    return 1;
  }
  printf("0x1234 read back as 0x%04X\n", (unsigned)read);
  return 0;
}
