// SPDX-License-Identifier: Apache-2.0
#include "direct_write.h"

#include <fcntl.h>
#include <unistd.h>

namespace vanto::bench {

std::int32_t write_directly(const char* path, std::string_view text) noexcept {
  // Without O_TRUNC a shorter text leaves the old tail: "85" over "500" gives "850".
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  // A failed write gives -1, a short one its smaller count.
  const ssize_t written = write(fd, text.data(), text.size());
  (void)close(fd);
  return static_cast<std::int32_t>(written);
}

}  // namespace vanto::bench
