// SPDX-License-Identifier: Apache-2.0
#include "settings_reader.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "kit_error.h"

namespace vanto::kit {
namespace {

// The reader's --lines form prints one LINE<tab>NAME<tab>VALUE line per
// setting, or its message on stderr and exit status 1.
constexpr const char* shell = "/bin/sh";
constexpr const char* reader = VANTO_SETTINGS_READER;

class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_.data(), O_CLOEXEC) != 0) {
      throw KitError("cannot make a pipe for the settings reader: ",
                     std::generic_category().message(errno));
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  Pipe(Pipe&&) = delete;
  Pipe& operator=(Pipe&&) = delete;
  ~Pipe() {
    close_read_end();
    close_write_end();
  }

  [[nodiscard]] int read_end() const { return ends_[0]; }
  [[nodiscard]] int write_end() const { return ends_[1]; }

  void close_read_end() { close_end(ends_[0]); }
  void close_write_end() { close_end(ends_[1]); }

  // Everything written into the pipe until its writers close it.
  [[nodiscard]] std::string drain() const {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t got = read(read_end(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return text;
      }
      text.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }

 private:
  static void close_end(int& end) {
    if (end >= 0) {
      (void)close(end);
      end = -1;
    }
  }

  std::array<int, 2> ends_{-1, -1};
};

// The reader's output on the file, or a SettingsError with its message.
std::string run_reader(const std::string& path) {
  Pipe output;
  Pipe message;
  const pid_t child = fork();
  if (child < 0) {
    throw KitError("cannot start the settings reader: ", std::generic_category().message(errno));
  }
  if (child == 0) {
    if (dup2(output.write_end(), STDOUT_FILENO) < 0 ||
        dup2(message.write_end(), STDERR_FILENO) < 0) {
      _exit(127);
    }
    const std::array<const char*, 5> arguments = {shell, reader, "--lines", path.c_str(), nullptr};
    // execv takes the arguments as char* const[], and changes none of them.
    execv(shell, const_cast<char* const*>(arguments.data()));  // NOLINT(*-const-cast)
    _exit(127);
  }
  output.close_write_end();
  message.close_write_end();
  std::string lines = output.drain();
  std::string said = message.drain();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!said.empty() && said.back() == '\n') {
      said.pop_back();
    }
    if (said.empty()) {
      throw KitError("the settings reader ", shell, " ", reader, " failed on ", path);
    }
    throw SettingsError(said);
  }
  return lines;
}

}  // namespace

std::vector<SettingLine> read_setting_lines(const std::string& path) {
  const std::string output = run_reader(path);
  std::vector<SettingLine> lines;
  std::string_view rest = output;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t name_start = line.find('\t');
    const std::size_t value_start =
        name_start == std::string_view::npos ? name_start : line.find('\t', name_start + 1);
    if (value_start == std::string_view::npos) {
      throw KitError("the settings reader printed \"", line, "\", not LINE, NAME and VALUE");
    }
    lines.push_back(SettingLine{
        .where = joined(path, ":", line.substr(0, name_start)),
        .name = std::string(line.substr(name_start + 1, value_start - name_start - 1)),
        .value = std::string(line.substr(value_start + 1)),
    });
  }
  return lines;
}

}  // namespace vanto::kit
