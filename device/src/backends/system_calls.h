// The kernel as the hardware backends see it: the few system calls they make, behind one seam so
// that tests can stand in for the kernel and never touch a real port.
//
// Every call that can fail returns 0 on success or the errno value the system gave; nothing here
// throws, prints or retries beyond an interrupted open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvlink {

class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  // open(2) with `flags`; on success the descriptor is stored in `fd`.
  virtual int Open(const std::string& path, int flags, int& fd) = 0;
  virtual int Close(int fd) = 0;
  // ioctl(2) with a pointer argument (null for requests that take none).
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;

  // Whether the processor has I/O port instructions at all (x86 only). Where it has none, Ioperm
  // answers ENOSYS and Outb/Inb do nothing.
  virtual bool PortIoAvailable() const = 0;
  // ioperm(2): grants (on) or drops this process's access to `count` ports from `from`.
  virtual int Ioperm(unsigned long from, unsigned long count, bool on) = 0;
  // One outb/inb instruction each, made at once.
  virtual void Outb(std::uint16_t address, std::uint8_t value) = 0;
  virtual std::uint8_t Inb(std::uint16_t address) = 0;

  // The whole of a small text file such as those under /proc and /sys (at most 4 KiB is read).
  // Only a regular file is read (EINVAL for anything else), and nothing waits for a writer.
  virtual int ReadTextFile(const std::string& path, std::string& text) = 0;
  // The names in a directory, without "." and "..", in no particular order.
  virtual int ListDirectory(const std::string& path, std::vector<std::string>& names) = 0;
};

// The real kernel.
SystemCalls& RealSystemCalls();

// The system's one-line text for an errno value, e.g. "Permission denied".
std::string ErrnoText(int error);

}  // namespace corvlink
