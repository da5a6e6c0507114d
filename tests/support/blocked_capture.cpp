// SPDX-License-Identifier: Apache-2.0
#include "support/blocked_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// Opens the FIFO for writing once its reader is inside open(), writes text and
// closes it: the reader's open returns and it reads the text.
bool feed_fifo(const std::string& fifo, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + wait_limit;
  int fd = -1;
  while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return whole;
}

// Makes a FIFO in the sandbox and points the GPU node at it.
std::string gpu_fifo(NodeSandbox& sandbox) {
  std::string fifo = (sandbox.dir() / "gpu-fifo").string();
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make " + fifo);
  }
  sandbox.redirect(Node::gpu, fifo);
  return fifo;
}

}  // namespace

Deadline::Deadline(unsigned seconds) { (void)alarm(seconds); }
Deadline::~Deadline() { (void)alarm(0); }

BlockedCapture::BlockedCapture(NodeSandbox& sandbox)
    : fifo_(gpu_fifo(sandbox)),
      opens_(sandbox.dir().string()),
      thread_([this] { result_.store(apply_value(-1, 0, no_node, false)); }),
      started_(opens_.wait_for_open(fifo_, wait_limit)) {}

BlockedCapture::~BlockedCapture() { (void)finish("\n"); }

bool BlockedCapture::finish(const std::string& text) {
  if (!thread_.joinable()) {
    return false;
  }
  const bool fed = feed_fifo(fifo_, text);
  thread_.join();
  return fed;
}

std::optional<int> wait_for_child(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + wait_limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      (void)kill(child, SIGKILL);
      (void)waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

}  // namespace vanto::testing
