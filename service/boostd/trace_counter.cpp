// SPDX-License-Identifier: Apache-2.0
#include "trace_counter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "loaded_library.h"

namespace vanto::boostd {
namespace {

constexpr const char* tracefs = "/sys/kernel/tracing";

}  // namespace

TraceCounter::TraceCounter(const std::string& root) : pid_(getpid()) {
  const std::string directory = path_under(root, tracefs);
  tracing_on_ = open((directory + "/tracing_on").c_str(), O_RDONLY | O_CLOEXEC);
  if (tracing_on_ >= 0) {
    marker_ = open((directory + "/trace_marker").c_str(), O_WRONLY | O_CLOEXEC);
  }
  if (marker_ < 0 && tracing_on_ >= 0) {
    close(tracing_on_);
    tracing_on_ = -1;
  }
}

TraceCounter::~TraceCounter() {
  if (marker_ >= 0) {
    close(marker_);
  }
  if (tracing_on_ >= 0) {
    close(tracing_on_);
  }
}

bool TraceCounter::tracing() const {
  char state = '0';
  return tracing_on_ >= 0 && pread(tracing_on_, &state, 1, 0) == 1 && state == '1';
}

void TraceCounter::count(std::string_view node, std::int32_t value) const {
  if (!tracing()) {
    return;
  }
  std::array<char, 128> line{};
  const int length = std::snprintf(line.data(), line.size(), "C|%d|vanto:%.*s|%d", pid_,
                                   static_cast<int>(node.size()), node.data(), value);
  if (length > 0 && static_cast<std::size_t>(length) < line.size()) {
    // A trace that cannot take the line loses it; the service goes on.
    const ssize_t written = write(marker_, line.data(), static_cast<std::size_t>(length));
    (void)written;
  }
}

}  // namespace vanto::boostd
