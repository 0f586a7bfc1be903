#include "gpio_stand_in.h"

#include <linux/gpio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "input_line.h"
#include "port_addresses.h"

namespace corvlink {

GpioChipStandIn::GpioChipStandIn(std::string path, PortBackend& part, const GpioLineMap& lines,
                                 unsigned line_count, std::string label)
    : path_(std::move(path)),
      part_(part),
      lines_(lines),
      line_count_(line_count),
      label_(std::move(label)) {
  SetPort(kDefaultAdapterPort);
}

void GpioChipStandIn::SetPort(int port) {
  data_ = IoAddress(port);
  input_ = IoAddress(InputRegister(port));
  input_mask_ = InputMask(port);
}

int GpioChipStandIn::Open(const std::string& path, int /*flags*/, int& fd) {
  if (auto it = open_errors.find(path); it != open_errors.end()) return it->second;
  if (path != path_) return ENOENT;
  if (chip_open_) return EMFILE;  // the backend never needs the chip twice
  chip_open_ = true;
  fd = kChipFd;
  return 0;
}

int GpioChipStandIn::Close(int fd) {
  if (fd == kChipFd && chip_open_) {
    chip_open_ = false;
    return 0;
  }
  if (fd == kRequestFd && request_open_) {
    request_open_ = false;
    return 0;
  }
  return EBADF;
}

int GpioChipStandIn::Ioctl(int fd, unsigned long request, void* arg) {
  if (auto it = ioctl_errors.find(request); it != ioctl_errors.end()) return it->second;
  if (fd == kChipFd && chip_open_) return ChipCall(request, arg);
  if (fd == kRequestFd && request_open_) return RequestCall(request, arg);
  return EBADF;
}

int GpioChipStandIn::ChipCall(unsigned long request, void* arg) {
  switch (request) {
    case GPIO_GET_CHIPINFO_IOCTL: {
      auto* info = static_cast<gpiochip_info*>(arg);
      *info = {};
      std::strncpy(info->name, "gpiochip0", sizeof info->name - 1);
      std::strncpy(info->label, label_.c_str(), sizeof info->label - 1);
      info->lines = line_count_;
      return 0;
    }
    case GPIO_V2_GET_LINEINFO_IOCTL: {
      auto* info = static_cast<gpio_v2_line_info*>(arg);
      const unsigned offset = info->offset;
      if (offset >= line_count_) return EINVAL;
      *info = {};
      info->offset = offset;
      std::snprintf(info->name, sizeof info->name, "GPIO%u", offset);
      if (auto it = used_by.find(offset); it != used_by.end()) {
        info->flags = GPIO_V2_LINE_FLAG_USED;
        std::strncpy(info->consumer, it->second.c_str(), sizeof info->consumer - 1);
      } else {
        info->flags = GPIO_V2_LINE_FLAG_INPUT;
      }
      return 0;
    }
    case GPIO_V2_GET_LINE_IOCTL: {
      auto* r = static_cast<gpio_v2_line_request*>(arg);
      if (request_open_) return EBUSY;
      if (r->num_lines == 0 || r->num_lines > GPIO_V2_LINES_MAX) return EINVAL;
      if (r->config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX) return EINVAL;
      for (unsigned i = 0; i < r->num_lines; ++i) {
        if (r->offsets[i] >= line_count_) return EINVAL;
        if (used_by.count(r->offsets[i]) != 0) return EBUSY;
      }
      // Each line's flags: the attribute that covers it, else the config's own.
      std::uint64_t outputs = 0;
      std::uint64_t values = 0;
      for (unsigned i = 0; i < r->num_lines; ++i) {
        std::uint64_t flags = r->config.flags;
        const std::uint64_t bit = std::uint64_t{1} << i;
        for (unsigned a = 0; a < r->config.num_attrs; ++a) {
          const gpio_v2_line_config_attribute& attr = r->config.attrs[a];
          if ((attr.mask & bit) == 0) continue;
          if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS) flags = attr.attr.flags;
          if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) {
            values |= attr.attr.values & bit;
          }
        }
        if ((flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) outputs |= bit;
      }
      // The adapter's wiring: the map's outputs must be outputs here and its input an input.
      std::uint64_t wired_outputs = 0;
      for (int s = 0; s < GpioLineMap::kSignals; ++s) {
        bool found = false;
        for (unsigned i = 0; i < r->num_lines; ++i) {
          if (r->offsets[i] != lines_.offsets[static_cast<std::size_t>(s)]) continue;
          found = true;
          if (s < GpioLineMap::kOutputs) wired_outputs |= std::uint64_t{1} << i;
          if (s == GpioLineMap::kInput && (outputs & (std::uint64_t{1} << i)) != 0) {
            return EINVAL;  // would drive against the adapter's output
          }
        }
        if (!found) return EINVAL;
      }
      if ((outputs & wired_outputs) != wired_outputs) return EINVAL;
      outputs_ = outputs;
      levels_ = values & outputs;
      request_open_ = true;
      consumer_ = std::string(r->consumer, strnlen(r->consumer, sizeof r->consumer));
      // The byte the adapter sees as the lines come up.
      int byte = 0;
      for (int s = 0; s < GpioLineMap::kOutputs; ++s) {
        for (unsigned i = 0; i < r->num_lines; ++i) {
          if (r->offsets[i] == lines_.offsets[static_cast<std::size_t>(s)] &&
              (levels_ >> i & 1u) != 0) {
            byte |= 1 << s;
          }
        }
      }
      initial_byte_ = byte;
      // The map's signal order is the request's in the backend; keep the stand-in's own view of
      // which request index carries which signal.
      std::copy(r->offsets, r->offsets + r->num_lines, requested_offsets_.begin());
      requested_count_ = r->num_lines;
      r->fd = kRequestFd;
      return 0;
    }
    default:
      return ENOTTY;
  }
}

int GpioChipStandIn::RequestCall(unsigned long request, void* arg) {
  auto* v = static_cast<gpio_v2_line_values*>(arg);
  const auto index_of = [&](unsigned offset) {
    for (unsigned i = 0; i < requested_count_; ++i) {
      if (requested_offsets_[i] == offset) return static_cast<int>(i);
    }
    return -1;
  };
  switch (request) {
    case GPIO_V2_LINE_SET_VALUES_IOCTL: {
      if (v->mask == 0) return EINVAL;
      if ((v->mask & ~outputs_) != 0) return EPERM;  // the kernel sets no value on an input
      levels_ = (levels_ & ~v->mask) | (v->bits & v->mask);
      std::uint8_t byte = 0;
      for (int s = 0; s < GpioLineMap::kOutputs; ++s) {
        const int i = index_of(lines_.offsets[static_cast<std::size_t>(s)]);
        if (i >= 0 && (levels_ >> i & 1u) != 0) byte |= static_cast<std::uint8_t>(1u << s);
      }
      if (on_byte) on_byte(byte);
      part_.PortOut(data_, byte);
      return 0;
    }
    case GPIO_V2_LINE_GET_VALUES_IOCTL: {
      if (v->mask == 0) return EINVAL;
      const int in = index_of(lines_.offsets[GpioLineMap::kInput]);
      std::uint64_t bits = levels_ & v->mask;
      if (in >= 0 && (v->mask >> in & 1u) != 0) {
        // The status register's input bit reads 0 for a 1 from the part; the line carries the
        // level the adapter drives, a 1 high, and low for a 1 behind an inverting buffer.
        const bool one = (part_.PortIn(input_) & input_mask_) == 0;
        const bool high = one != lines_.invert_input;
        const std::uint64_t bit = std::uint64_t{1} << in;
        bits = high ? bits | bit : bits & ~bit;
      }
      v->bits = bits;
      return 0;
    }
    default:
      return ENOTTY;
  }
}

int GpioChipStandIn::Ioperm(unsigned long, unsigned long, bool) { return ENOSYS; }
int GpioChipStandIn::ReadTextFile(const std::string&, std::string&) { return ENOENT; }
int GpioChipStandIn::ListDirectory(const std::string&, std::vector<std::string>&) { return ENOENT; }

}  // namespace corvlink
