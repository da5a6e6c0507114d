// SPDX-License-Identifier: Apache-2.0
#include "service_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vanto::boostd {
namespace {

constexpr std::string_view state_format = "vanto-boostd state 1";
constexpr std::string_view hex_digits = "0123456789abcdef";

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      break;
    }
    line.remove_prefix(start);
    const std::size_t length = std::min(line.find(' '), line.size());
    words.push_back(line.substr(0, length));
    line.remove_prefix(length);
  }
  return words;
}

template <typename Number>
std::optional<Number> number_of(std::string_view word) {
  Number number{};
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return number;
}

std::optional<GpuCapture> capture_of(std::string_view value, std::string_view hex) {
  GpuCapture capture;
  const auto number = number_of<std::int32_t>(value);
  if (!number || hex.size() != capture.text.size() * 2) {
    return std::nullopt;
  }
  capture.value = *number;
  for (std::size_t at = 0; at < capture.text.size(); ++at) {
    const std::size_t high = hex_digits.find(hex[2 * at]);
    const std::size_t low = hex_digits.find(hex[(2 * at) + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) {
      return std::nullopt;
    }
    capture.text.at(at) = static_cast<char>((high << 4U) | low);
  }
  return capture;
}

}  // namespace

std::string format_state(const ServiceState& state) {
  std::string text(state_format);
  text += '\n';
  if (state.capture) {
    text += "capture " + std::to_string(state.capture->value) + ' ';
    for (const char byte : state.capture->text) {
      const auto bits = static_cast<unsigned char>(byte);
      text += hex_digits[bits >> 4U];
      text += hex_digits[bits & 0xFU];
    }
    text += '\n';
  }
  for (const auto& [code, tid] : state.threads) {
    text += "thread " + std::to_string(code) + ' ' + std::to_string(tid) + '\n';
  }
  return text;
}

std::optional<ServiceState> parse_state(std::string_view text) {
  ServiceState state;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      return std::nullopt;  // a file cut short
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != state_format) {
        return std::nullopt;
      }
      first = false;
      continue;
    }
    const std::vector<std::string_view> words = words_of(line);
    if (words.size() == 3 && words[0] == "capture" && !state.capture) {
      state.capture = capture_of(words[1], words[2]);
      if (!state.capture) {
        return std::nullopt;
      }
    } else if (words.size() == 3 && words[0] == "thread") {
      const auto code = number_of<std::int16_t>(words[1]);
      const auto tid = number_of<std::int32_t>(words[2]);
      if (!code || !tid || *tid < 1) {
        return std::nullopt;
      }
      state.threads.emplace(*code, *tid);
    } else {
      return std::nullopt;
    }
  }
  if (first) {
    return std::nullopt;
  }
  return state;
}

std::optional<std::string> read_state_file(const std::string& directory, int& error) {
  error = 0;
  const std::string path = directory + '/' + state_file_name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) {
      error = errno;
    }
    return std::nullopt;
  }
  std::string text;
  std::array<char, 4096> buffer{};
  while (true) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      error = errno;
      close(fd);
      return std::nullopt;
    }
    if (count == 0) {
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  close(fd);
  return text;
}

int write_state_file(const std::string& directory, const ServiceState& state) {
  const std::string path = directory + '/' + state_file_name;
  const std::string temporary = path + ".new";
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return errno;
  }
  const std::string text = format_state(state);
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t count = write(fd, left.data(), left.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      const int error = count < 0 ? errno : EIO;
      close(fd);
      unlink(temporary.c_str());
      return error;
    }
    left.remove_prefix(static_cast<std::size_t>(count));
  }
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return error;
  }
  return 0;
}

}  // namespace vanto::boostd
