// The image the HEX loader makes of a program file, as text, for a comparison with another
// reader of Intel HEX:
//   ok | error MESSAGE
//   word ADDRESS VALUE     every image word the file gives (not 0xFFFF), addresses 0..8191
//   id INDEX VALUE         the ID words noted
//   config VALUE           the configuration word noted
// Numbers in hex. usage: hex_image_dump FILE   (- for standard input)
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hex_loader.h"
#include "report_line_text.h"

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: hex_image_dump FILE\n");
    return 2;
  }
  HexLoader loader;
  ReportText report;
  if (std::strcmp(argv[1], "-") == 0) {
    loader.LoadHexStream(STDIN_FILENO, report);
  } else {
    loader.LoadHexFile(argv[1], report);
  }
  if (loader.errorFlag()) {
    std::printf("error %s\n", loader.message().c_str());
    return 0;
  }
  std::printf("ok\n");
  const ProgramImage& image = loader.image();
  for (int a = 0; a < kImageWords; ++a) {
    if (image.words[a] != kNoWord) std::printf("word %X %X\n", a, image.words[a]);
  }
  for (int i = 0; i < 4; ++i) {
    if (image.idWords[i]) std::printf("id %X %X\n", i, *image.idWords[i]);
  }
  if (image.configWord) std::printf("config %X\n", *image.configWord);
  return 0;
}
