// SPDX-License-Identifier: Apache-2.0
// vanto-ctl: a trusted client of zel-vanto-secure on the command line. It
// loads the library at run time, mints stamps with the build's constants and
// sends the requests of its subcommand; with --service, through the boost
// service instead.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "command_line.h"
#include "device_check.h"
#include "escaped_text.h"
#include "loaded_library.h"
#include "missing_node_hint.h"
#include "node_reading.h"
#include "node_root.h"
#include "request.h"
#include "sandbox.h"
#include "service_mode.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::ctl {
namespace {

constexpr int success_status = 0;
constexpr int failure_status = 1;

// Standard output and error, which vanto-ctl was handed, may be
// non-blocking: a full one is waited for with poll(), and its flags are never
// changed, since whoever handed it over shares them. Writes all of text to fd;
// 0 when it did, else the errno of the failure.
int write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(fd, text.data(), text.size());
    if (count >= 0) {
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
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// Sends what is put into stream to fd while it lives, each piece at once with
// write_whole, and gives the stream its own buffer back afterwards.
class StreamOnDescriptor : public std::streambuf {
 public:
  StreamOnDescriptor(std::ostream& stream, int fd)
      : stream_(stream), fd_(fd), previous_(stream.rdbuf(this)) {}
  ~StreamOnDescriptor() override { stream_.rdbuf(previous_); }
  StreamOnDescriptor(const StreamOnDescriptor&) = delete;
  StreamOnDescriptor& operator=(const StreamOnDescriptor&) = delete;
  StreamOnDescriptor(StreamOnDescriptor&&) = delete;
  StreamOnDescriptor& operator=(StreamOnDescriptor&&) = delete;

 protected:
  int_type overflow(int_type character) override {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
      return traits_type::not_eof(character);
    }
    const char byte = traits_type::to_char_type(character);
    return write_whole(fd_, {&byte, 1}) == 0 ? character : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return write_whole(fd_, {text, static_cast<std::size_t>(count)}) == 0 ? count : 0;
  }

 private:
  std::ostream& stream_;
  int fd_;
  std::streambuf* previous_;
};

// Standard output could not take what was printed.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Standard output is collected in out during a step and written at its end
// with write(), so that a failure is seen at once and with its cause.
void flush(std::ostringstream& out) {
  const std::string text = out.str();
  out.str({});
  if (const int error_number = write_whole(STDOUT_FILENO, text); error_number != 0) {
    throw OutputError("cannot write to standard output: " + error_text(error_number));
  }
}

// The loaded library, its nodes as they were at load, and the paths under
// --root that its variables point at.
struct Session {
  Library library;
  std::vector<LibraryNode> nodes;
  std::vector<std::string> root_paths;
  std::optional<std::string> root_dir;
  bool show_nodes = false;
  // What the run's first request to the GPU node captured, which a GPU
  // restore needs before it.
  GpuCapture capture;
};

// `check`: the device check that vanto-node-check runs too, on the loaded
// library's nodes, at their own paths or under root when given.
node_check::CheckReport check_nodes(const Library& library, const std::vector<LibraryNode>& nodes,
                                    const std::optional<std::string>& root) {
  std::vector<node_check::LibraryNode> checked;
  // The list was taken from the node table, in its order; an empty own path
  // is a variable that held none.
  for (std::size_t at = 0; at < nodes.size() && at < rules::node_files.size(); ++at) {
    const std::string& own_path = nodes.at(at).own_path;
    checked.push_back({rules::node_files.at(at), own_path.empty() ? nullptr : own_path.c_str()});
  }
  int error = 0;
  const std::optional<node_check::NodeRoot> node_root =
      node_check::open_node_root(root.value_or("/"), error);
  if (!node_root) {
    throw std::runtime_error("--root " + shown_word(*root) + ": " + error_text(error));
  }
  const node_check::LibraryFacts facts{.file = library.file,
                                       .version = library.interface_version,
                                       .get_tid = library.get_tid,
                                       .key_code = *library.key_code};
  return node_check::check_device(checked, facts, *node_root, root);
}

// The line --show prints after a request: the node's own path, a tab, and
// what it holds now.
void show_request_node(const Session& session, const Request& request, std::ostream& out) {
  const char** const variable = request_node_variable(session.library, request);
  const auto node = std::ranges::find_if(
      session.nodes, [variable](const LibraryNode& entry) { return entry.variable == variable; });
  if (variable == nullptr || node == session.nodes.end() || *variable == nullptr) {
    return;
  }
  out << node->own_path << '\t' << describe(read_node(*variable)) << '\n';
}

bool send(Session& session, const Request& request, std::ostream& out) {
  bool sent = false;
  if (request.restores_gpu && !session.capture.taken) {
    std::cerr << unsent_restore_line(request, session.capture) << '\n';
  } else {
    const Outcome outcome = send_request(session.library, request);
    note_capture(session.library, request, session.capture);
    sent = outcome.result >= 0;
    const std::string hint = outcome.result < 0 && outcome.error_number == ENOENT
                                 ? missing_node_hint(session.root_dir.has_value())
                                 : std::string();
    (sent ? out : std::cerr) << outcome_line(session.library, request, outcome) << hint << '\n';
  }
  if (session.show_nodes) {
    show_request_node(session, request, out);
  }
  return sent;
}

// Carries out one step; false when it failed.
bool run_step(const Step& step, std::optional<Session>& session, std::ostringstream& out) {
  return std::visit(
      [&session, &out](const auto& action) -> bool {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, PrintStamp>) {
          out << hex_value(zel_vanto_secure_mint(action.payload)) << '\n';
          return true;
        } else if constexpr (std::is_same_v<Action, RequestSeries>) {
          // Why a capture took nothing is looked up (reading the GPU node once
          // more) only for a restore that will need it.
          session->capture.reason_wanted = std::ranges::any_of(
              action.requests, [](const Request& request) { return request.restores_gpu; });
          bool all_sent = true;
          // Each report written before the next request goes out.
          for (const Request& request : action.requests) {
            all_sent = send(*session, request, out) && all_sent;
            flush(out);
          }
          return all_sent;
        } else if constexpr (std::is_same_v<Action, CheckNodes>) {
          const node_check::CheckReport report =
              check_nodes(session->library, session->nodes, session->root_dir);
          out << (action.json ? node_check::report_json(report) : node_check::report_text(report));
          return report.ok;
        } else if constexpr (std::is_same_v<Action, ShowNodes>) {
          return print_node_listing(session->nodes,
                                    action.sandbox_dir ? action.sandbox_dir : session->root_dir,
                                    !action.sandbox_dir, action.json, out);
        } else if constexpr (std::is_same_v<Action, SandboxInit>) {
          out << init_sandbox(session->nodes, action.dir, action.reset) << '\n';
          return true;
        } else {
          // The service's listing, which the command line lets through only
          // with --service.
          static_assert(std::is_same_v<Action, ListRequests>);
          return false;
        }
      },
      step);
}

// A failure to write standard output ends the run: a request whose report is
// lost must not be followed by more.
int run(const Invocation& invocation, std::ostringstream& out) {
  if (invocation.service) {
    const bool succeeded =
        run_through_service(*invocation.service, invocation.step, out, [&out] { flush(out); });
    flush(out);
    return succeeded ? success_status : failure_status;
  }
  std::optional<Session> session;
  if (!std::holds_alternative<PrintStamp>(invocation.step)) {
    session.emplace();
    session->library = load_library(invocation.library_file);
    session->nodes = library_nodes(session->library);
    session->show_nodes = invocation.show_nodes;
    if (invocation.root) {
      session->root_paths = redirect_nodes(session->nodes, *invocation.root);
      session->root_dir = invocation.root;
    }
  }
  const bool succeeded = run_step(invocation.step, session, out);
  flush(out);
  return succeeded ? success_status : failure_status;
}

}  // namespace
}  // namespace vanto::ctl

int main(int argc, char** argv) {
  using namespace vanto::ctl;
  // A reader that is gone shows as EPIPE on the write, which ends the run
  // with a line that says so, rather than as a silent death.
  (void)std::signal(SIGPIPE, SIG_IGN);
  // Standard error waits when it is full as standard output does, rather than
  // lose lines.
  const StreamOnDescriptor error_stream(std::cerr, STDERR_FILENO);
  std::ostringstream out;
  try {
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.invocation) {
      out << parsed.printed;
      flush(out);
      return parsed.exit_status;
    }
    return run(*parsed.invocation, out);
  } catch (const std::exception& error) {
    // What the step printed before the error comes first, where it still can.
    try {
      flush(out);
    } catch (const OutputError&) {
      // Standard output is gone; the error line below says what stopped the run.
    }
    std::cerr << "vanto-ctl: " << error.what() << '\n';
    return failure_status;
  }
}
