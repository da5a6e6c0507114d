// SPDX-License-Identifier: Apache-2.0
#include "descriptor_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vanto::ctl {

int write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(fd, text.data(), text.size());
    if (count >= 0) {
      // A write may take less than it was given: if 4 of 10 bytes go out, the next round sends the
      // other 6.
      text.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    const int error_number = errno;
    if (error_number == EINTR) {
      continue;
    }
    if (error_number != EAGAIN && error_number != EWOULDBLOCK) {
      return error_number;
    }
    // A non-blocking descriptor that is full: wait until it takes more.
    pollfd ready{fd, POLLOUT, 0};
    // Waits without a time limit; a signal merely leads to another write attempt.
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

StreamOnDescriptor::int_type StreamOnDescriptor::overflow(int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) {
    return traits_type::not_eof(character);
  }
  const char byte = traits_type::to_char_type(character);
  return write_whole(fd_, {&byte, 1}) == 0 ? character : traits_type::eof();
}

std::streamsize StreamOnDescriptor::xsputn(const char* text, std::streamsize count) {
  return write_whole(fd_, {text, static_cast<std::size_t>(count)}) == 0 ? count : 0;
}

}  // namespace vanto::ctl
