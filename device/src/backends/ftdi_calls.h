// What the FTDI backend asks of libftdi, as one interface: the seam through which the tests, the
// simulated cable and the port listing stand in for a chip on the USB. The real calls
// (ftdi_calls.cpp) are libftdi1's; nothing else in the library names libftdi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvlink {

// The chips the backend drives, and what it must know of each.
enum class FtdiChip { kUnknown, kFt232r, kFt232h, kFt2232h, kOther };

struct FtdiChipTimes {
  const char* name;        // as FTDI names the chip
  std::uint32_t clock_hz;  // the bit-bang byte clock the backend runs it at
  std::size_t buffer;      // bytes of its smaller FIFO (a transfer that must not stall fits it)
  std::uint64_t frame_ns;  // the USB (micro)frame a round trip costs at least
};

// FT232R: 750 kHz, 128 bytes (the smaller of its two buffers, 128 and 256 bytes, DS_FT232R), USB
// full speed (1 ms frames). FT232H: 2 MHz, 1 KiB; FT2232H: 2 MHz, 4 KiB per channel; both USB
// high speed (125 us microframes). libftdi's ftdi_set_baudrate takes four times a bit-bang clock
// to the chip's baud rate generator and refuses any it cannot make within 5 %: 750 kHz is the
// FT232R's 3 MBaud, its fastest; 2 MHz the H chips' 8 MBaud. docs/ftdi.md says why.
constexpr FtdiChipTimes ChipTimes(FtdiChip chip) {
  switch (chip) {
    case FtdiChip::kFt232r:
      return {"FT232R", 750'000, 128, 1'000'000};
    case FtdiChip::kFt232h:
      return {"FT232H", 2'000'000, 1024, 125'000};
    case FtdiChip::kFt2232h:
      return {"FT2232H", 2'000'000, 4096, 125'000};
    case FtdiChip::kUnknown:
    case FtdiChip::kOther:
      break;
  }
  return {"unsupported FTDI chip", 0, 0, 0};
}

// One FTDI device on the USB as the listing finds it.
struct FtdiDevice {
  int vendor = 0;
  int product = 0;
  std::string description;             // the product string, empty when it could not be read
  std::string serial;                  // the serial number, empty when it could not be read
  std::string bus_path;                // bus and port numbers as the kernel spells them: "1-4.2"
  std::string node;                    // the device node /dev/bus/usb/BBB/DDD, for the messages
  FtdiChip chip = FtdiChip::kUnknown;  // from the product id; Open tells the chip for certain
};

struct FtdiStatus {
  enum class Error { kNone, kNoPermission, kBusy, kGone, kOther };
  Error error = Error::kNone;
  std::string text;  // libftdi's or libusb's words for it

  static FtdiStatus Ok() { return {}; }
  bool ok() const { return error == Error::kNone; }
};

class FtdiCalls {
 public:
  virtual ~FtdiCalls() = default;

  // Every FTDI device on the USB (ftdi_usb_find_all, ftdi_usb_get_strings).
  virtual FtdiStatus Find(std::vector<FtdiDevice>& found) = 0;
  // Opens `device` (ftdi_usb_open_dev): the kernel's ftdi_sio is detached from it, and given back
  // by Close. `chip` is what the chip says it is.
  virtual FtdiStatus Open(const FtdiDevice& device, FtdiChip& chip) = 0;
  // Synchronous bit-bang on the pins of `output_mask`, `clock_hz` bytes a second, the latency
  // timer at its shortest, the FIFOs emptied (ftdi_set_latency_timer, ftdi_set_bitmode with
  // BITMODE_SYNCBB, ftdi_set_baudrate, ftdi_tcioflush).
  virtual FtdiStatus Configure(std::uint8_t output_mask, std::uint32_t clock_hz) = 0;
  // One round trip: the transfers written back to back (ftdi_write_data_submit), and as many
  // bytes read back as were written (ftdi_read_data_submit, submitted first so that the chip's
  // answer flows back as it clocks); returns once all are in. The chip samples its pins before
  // each byte it puts on them: in[i] is the pins' state before out byte i.
  virtual FtdiStatus Exchange(const std::vector<std::vector<std::uint8_t>>& transfers,
                              std::uint8_t* in) = 0;
  // The device closed (ftdi_usb_close) and ftdi_sio attached to it again. Bit-bang mode is left
  // on, so the pins keep the last byte (the idle byte) for as long as the cable has power: a
  // reset to the UART would drive TXD, RTS# and DTR# high and leave the rest to the chip's weak
  // pull-ups, which an adapter may take for its programming voltage. Harmless when not open.
  virtual void Close() = 0;
};

// libftdi1's calls, each opening its own libftdi context.
std::unique_ptr<FtdiCalls> MakeRealFtdiCalls();

}  // namespace corvlink
