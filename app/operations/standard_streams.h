// Descriptors 0, 1 and 2 open before the program opens anything. A program started with one of
// them closed (`>&-`, `2>&-`, `<&-`) would otherwise give that number to the next file it opens:
// a journal or a trace that the part lines, the prompts or printf would then be written into, or
// that a batch would read as its operator's answers.
#pragma once

namespace corvane {

struct ClosedStreams {
  bool input = false;   // descriptor 0
  bool output = false;  // descriptor 1
  bool error = false;   // descriptor 2
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (0 for reading, 1 and 2 for
// writing) and notes which were, for StreamsClosedAtStart. False when /dev/null could not be
// opened, or did not land on the closed descriptor: the program must not go on then. The first
// thing main does.
bool OpenClosedStandardStreams();

// Which descriptors OpenClosedStandardStreams found closed (none before it ran).
ClosedStreams StreamsClosedAtStart();

// Whether descriptor `fd` is /dev/null (or any other descriptor of that device).
bool IsNullDevice(int fd);

}  // namespace corvane
