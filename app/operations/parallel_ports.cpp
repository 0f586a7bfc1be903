#include "parallel_ports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "hex_text.h"
#include "parport_names.h"
#include "port_table.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& file) { return SystemFileText(file.string()); }

// The length of the UTF-8 sequence at `i` when it is a whole one of a printable character (not
// one of the C1 controls U+0080..U+009F), else 0.
std::size_t PrintableSequence(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  const unsigned char second = byte(i + 1);
  if (lead == 0xC2 && second <= 0x9F) return 0;                                      // C1 control
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90)) return 0;  // overlong
  if ((lead == 0xED && second > 0x9F) || (lead == 0xF4 && second > 0x8F)) return 0;  // no character
  return length;
}

}  // namespace

std::string PrintableName(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += name[i++];
      continue;
    }
    if (const std::size_t length = c >= 0x80 ? PrintableSequence(name, i) : 0; length != 0) {
      out.append(name, i, length);
      i += length;
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    ++i;
  }
  return out;
}

namespace {

// "0x070100\n" -> 0x070100; -1 when it is no hex number.
long HexNumber(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 16);
  if (end == text.c_str()) return -1;
  while (*end == '\n' || *end == ' ') ++end;
  return *end == '\0' ? value : -1;
}

// "0x1c00\n" -> "1c00", "" unless it is four hex digits after 0x.
std::string IdDigits(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  if (t.size() != 6 || t.compare(0, 2, "0x") != 0) return {};
  std::string digits = t.substr(2);
  for (char& c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return digits;
}

// "0000:03:00.0": domain, bus, device and function, as the PCI devices of /sys are named.
bool IsPciSlot(const std::string& name) {
  static constexpr char kForm[] = "hhhh:hh:hh.h";
  if (name.size() != sizeof kForm - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool hex = std::isxdigit(static_cast<unsigned char>(name[i])) != 0;
    if (kForm[i] == 'h' ? !hex : name[i] != kForm[i]) return false;
  }
  return true;
}

// Whether something is at `path` itself (a symbolic link counts, whatever it points to).
bool Present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The card a port sits on: ppdev's device of the port names its parent, a PCI device for a card.
void FindCard(const fs::path& sys, ParallelPort& p) {
  std::error_code ec;
  const fs::path parent =
      fs::canonical(sys / "class/ppdev" / ("parport" + std::to_string(p.number)) / "device", ec);
  if (ec || !IsPciSlot(parent.filename().string())) return;
  p.card = parent.filename().string();
  // Only a PCI Express device has a link speed.
  p.pcie = Present(parent / "max_link_speed");
}

std::vector<std::string> Names(const fs::path& dir) {
  // No folder of /proc, /dev or /sys holds more names than this; a copy that does is cut.
  constexpr std::size_t kMostNames = 4096;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end && names.size() < kMostNames;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::vector<UnboundCard> UnboundCards(const fs::path& sys) {
  std::vector<UnboundCard> cards;
  const fs::path devices = sys / "bus/pci/devices";
  for (const std::string& slot : Names(devices)) {
    const fs::path dir = devices / slot;
    const long pci_class = HexNumber(FileText(dir / "class"));
    // Class 07 (communication controller), subclass 01 (parallel port), any interface.
    if (pci_class < 0 || (pci_class >> 8) != 0x0701 || Present(dir / "driver")) continue;
    UnboundCard card{slot, IdDigits(FileText(dir / "vendor")), IdDigits(FileText(dir / "device"))};
    if (card.vendor.empty() || card.device.empty()) continue;
    cards.push_back(card);
  }
  std::sort(cards.begin(), cards.end(),
            [](const UnboundCard& a, const UnboundCard& b) { return a.slot < b.slot; });
  return cards;
}

}  // namespace

std::string SystemFileText(const std::string& path, std::size_t limit) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[256];
    while (text.size() < limit) {
      const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

std::string PortScanRoot() {
  const char* root = std::getenv("CORVANE_PORTS_ROOT");
  return root != nullptr && *root != '\0' ? root : "/";
}

int SystemAccess(const std::string& path) {
  return ::access(path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

ParallelPortScan ScanParallelPorts(const std::string& root, const AccessCheck& access) {
  const fs::path base = root.empty() ? fs::path("/") : fs::path(root);
  std::map<int, ParallelPort> ports;
  const fs::path proc = base / fs::path(corvlink::kParportFolder).relative_path();
  for (const std::string& name : Names(proc)) {
    const int n = corvlink::NumberAfter(name, "parport");
    if (n < 0) continue;
    ParallelPort& p = ports[n];
    p.number = n;
    p.in_proc = true;
    p.base = corvlink::ParportBase(FileText(proc / name / "base-addr"));
  }
  ParallelPortScan scan;
  for (const std::string& name : Names(base / "dev")) {
    const int n = corvlink::NumberAfter(name, "parport");
    if (n < 0) continue;
    ParallelPort& p = ports[n];
    p.number = n;
    p.has_device = true;
    p.access_error = access((base / "dev" / name).string());
  }
  for (auto& [n, p] : ports) {
    FindCard(base / "sys", p);
    scan.ports.push_back(p);
  }
  scan.unbound = UnboundCards(base / "sys");
  for (const std::string& name : Names(base / "dev/usb")) {
    if (corvlink::NumberAfter(name, "lp") >= 0) scan.usb_lp.push_back("/dev/usb/" + name);
  }
  std::sort(scan.usb_lp.begin(), scan.usb_lp.end());
  return scan;
}

std::vector<ParallelPort> PortsBeyondTheFive(const ParallelPortScan& scan) {
  std::vector<ParallelPort> beyond;
  std::vector<unsigned long> bases;
  for (const ParallelPort& p : scan.ports) {
    if (!p.base || !p.in_proc) continue;
    const unsigned long base = *p.base;
    // The library's auto backend takes the lowest-numbered port at a base address.
    if (std::find(bases.begin(), bases.end(), base) != bases.end()) continue;
    bases.push_back(base);
    if (!p.has_device || base > 0xFFFF || !IsPortBeyondTheFive(static_cast<int>(base))) continue;
    beyond.push_back(p);
  }
  return beyond;
}

std::string PortLabel(const ParallelPort& port) {
  std::string label = "parport" + std::to_string(port.number);
  if (port.base) label.append(" ").append(corvlink::HexText(*port.base));
  if (!port.card.empty()) label += port.pcie ? " (PCIe)" : " (PCI)";
  return label;
}

}  // namespace corvane
