// SPDX-License-Identifier: Apache-2.0
#include "service_mode.h"

#include <signal.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "escaped_text.h"
#include "loaded_library.h"
#include "node_reading.h"
#include "subcommand_table.h"
#include "vanto_rules/node_table.h"
#include "vanto_service/answer_errors.h"
#include "zel_vanto_client.h"

#ifndef VANTO_LIBRARY_FILE
#error "VANTO_LIBRARY_FILE must name the library's file"
#endif

namespace vanto::ctl {
namespace {

// "ERANGE: the CPU is out of range"; the system's words for any other errno.
std::string service_error_text(int error_number) {
  // An errno in the service's own table is told by name and meaning. Everything else falls back to
  // the system's text, so a number the table lacks still gets words.
  const service::AnswerError* const known = service::answer_error(error_number);
  if (known == nullptr) {
    return error_text(error_number);
  }
  return std::string(known->name) + ": " + known->meaning;
}

// A call's -errno: a refusal of the service, or a connection that is gone.
std::string failed_call_text(std::int32_t result) {
  // result is negative here, so -result is the errno. EPIPE and ECONNRESET mean the other end has
  // closed: the request was not judged at all, and calling that a refusal would mislead.
  const bool gone = -result == EPIPE || -result == ECONNRESET;
  return (gone ? "failed: " : "refused by the service: ") + service_error_text(-result);
}

using Connection = std::unique_ptr<zel_vanto_client, decltype(&zel_vanto_client_close)>;

Connection connect(const std::string& socket) {
  // The closer is tied to the handle from the start, so every way out of a caller, a throw
  // included, closes the connection. unique_ptr doesn't call it on a null handle.
  Connection connection(zel_vanto_client_open(socket.c_str()), &zel_vanto_client_close);
  if (!connection) {
    // The socket's own errors (a missing socket, no service behind it) are
    // the system's; the service's refusals are told in its words.
    const int error_number = errno;
    throw std::runtime_error(
        "cannot reach the boost service at " + shown_word(socket) + ": " +
        (error_number == ENOENT ? error_text(error_number) : service_error_text(error_number)));
  }
  return connection;
}

// Every active request, of every client.
std::vector<zel_vanto_request_info> list_requests(zel_vanto_client* connection) {
  std::vector<zel_vanto_request_info> requests;
  // A null buffer with room for 0 asks for the count alone.
  std::int32_t total = zel_vanto_client_list(connection, nullptr, 0);
  // Requests may come between the count and the copy: room for a few more,
  // and asked again while they do not fit.
  while (total >= 0) {
    // With a count of 3 there is room for 19. If 25 are active by the time of the copy, the loop
    // goes round again with room for 41.
    requests.resize(static_cast<std::size_t>(total) + 16);
    total = zel_vanto_client_list(connection, requests.data(),
                                  static_cast<std::uint32_t>(requests.size()));
    if (total < 0 || static_cast<std::size_t>(total) <= requests.size()) {
      break;
    }
  }
  if (total < 0) {
    throw std::runtime_error("cannot list the service's requests: " + service_error_text(-total));
  }
  // Drops the spare entries past those filled in, which would otherwise look like requests with id
  // 0.
  requests.resize(static_cast<std::size_t>(total));
  return requests;
}

// ---- Requests held while vanto-ctl runs -------------------------------------

using Clock = std::chrono::steady_clock;

// SIGINT and SIGTERM, blocked from the first request on so that either one
// ends the wait, and the requests, as vanto-ctl means to.
class StopSignals {
 public:
  // previous_ keeps the mask as it was, for the destructor to put back. Both calls act on the
  // calling thread's mask, so the object must be made and destroyed on the same thread.
  StopSignals() {
    (void)sigemptyset(&set_);
    (void)sigaddset(&set_, SIGINT);
    (void)sigaddset(&set_, SIGTERM);
    (void)pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~StopSignals() { (void)pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  // A copy would restore the mask a second time, perhaps while the first object still counts on
  // the signals being blocked.
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  StopSignals(StopSignals&&) = delete;
  StopSignals& operator=(StopSignals&&) = delete;

  // The signal that came, or 0 when deadline came first; with no deadline,
  // waits for a signal alone.
  [[nodiscard]] int wait(const std::optional<Clock::time_point>& deadline) const {
    // Any other failure, such as EINTR from an unrelated signal handler, starts the wait again.
    // The time left is worked out afresh each round, so interruptions don't push the deadline
    // back.
    for (;;) {
      int signal_number = 0;
      if (!deadline) {
        signal_number = sigwaitinfo(&set_, nullptr);
      } else {
        // A deadline already past becomes a zero timeout, which still picks up a pending signal. A
        // negative one would fail with EINVAL, not EAGAIN, and this loop would never end.
        const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
        // tv_nsec must stay below one second, so the time is split: 2500 ms becomes 2 s and
        // 500000000 ns.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{
            .tv_sec = static_cast<std::time_t>(seconds.count()),
            .tv_nsec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
        signal_number = sigtimedwait(&set_, nullptr, &timeout);
        if (signal_number < 0 && errno == EAGAIN) {
          return 0;
        }
      }
      if (signal_number > 0) {
        return signal_number;
      }
    }
  }

 private:
  sigset_t set_{};
  sigset_t previous_{};
};

std::string lasting_text(const Request& request) {
  return request.duration_ms ? "for " + std::to_string(*request.duration_ms) + " ms"
                             : "until released";
}

// sent is taken before the call goes out, so a time measured from it includes the trip to the
// service. An empty duration_ms means the request lasts until released.
struct Granted {
  std::int32_t id;
  Clock::time_point sent;
  std::optional<std::uint32_t> duration_ms;
};

std::string id_list(const std::vector<Granted>& granted) {
  std::string text = granted.size() == 1 ? "request " : "requests ";
  for (std::size_t i = 0; i < granted.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(granted[i].id);
  }
  return text;
}

// When the last of the granted requests ends, as the service tells it (it
// caps durations at its maximum, which a line on stderr tells); nothing when
// one lasts until released.
std::optional<Clock::time_point> end_of_all(zel_vanto_client* connection,
                                            const std::vector<Granted>& granted) {
  // Past this check every granted request has a duration, which the dereference of duration_ms in
  // the loop below relies on.
  if (std::ranges::any_of(granted, [](const Granted& request) { return !request.duration_ms; })) {
    return std::nullopt;
  }
  const std::vector<zel_vanto_request_info> active = list_requests(connection);
  // Taken after the reply has arrived, so an end computed from remaining_ms may come out slightly
  // late, but not early.
  const Clock::time_point listed = Clock::now();
  Clock::time_point last = listed;
  for (const Granted& request : granted) {
    const auto info = std::ranges::find(active, request.id, &zel_vanto_request_info::request_id);
    // One no longer listed has ended already.
    const Clock::time_point end =
        info == active.end() ? listed : listed + std::chrono::milliseconds(info->remaining_ms);
    // If 60000 ms were asked and the listing, 5 ms after sending, shows 29998 ms left, held is
    // 30003 ms. That is far more than 50 ms short of what was asked, so the line is written.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(end - request.sent);
    // A request cut short by more than the time it took to list it.
    if (end + std::chrono::milliseconds(50) <
        request.sent + std::chrono::milliseconds(*request.duration_ms)) {
      std::cerr << program_name << ": the service holds request " << request.id << " for "
                << held.count() << " ms, its longest\n";
    }
    last = std::max(last, end);
  }
  return last;
}

// Sends the requests in order, waits, then releases those without a duration. All of them hang on
// the one connection, so returning at any point ends whatever is still held.
bool hold_series(const std::string& socket, const RequestSeries& series, std::ostream& out,
                 const std::function<void()>& flush_out) {
  // Declared before the connection so that it is destroyed after it: a signal still pending is
  // delivered only once the connection is closed.
  const StopSignals stop;
  const Connection connection = connect(socket);
  std::vector<Granted> granted;
  for (const Request& request : series.requests) {
    const Clock::time_point sent = Clock::now();
    // A request without a duration is sent with 0. std::get throws if the request's value is not a
    // StampedPayload.
    const std::int32_t result = zel_vanto_client_request(
        connection.get(), request.node_code, request.cpu_index,
        std::get<StampedPayload>(request.value).payload, request.duration_ms.value_or(0));
    const std::string asked = request.asked + ", " + lasting_text(request);
    if (result < 0) {
      std::cerr << asked << ": " << failed_call_text(result) << '\n';
      if (!granted.empty()) {
        std::cerr << program_name << ": ending " << id_list(granted)
                  << " with it: the requests of a run are held together\n";
      }
      // Leaving closes the connection, which ends the requests granted so far; no release is sent
      // for them.
      return false;
    }
    out << asked << ": granted as request " << result << '\n';
    flush_out();
    granted.push_back({result, sent, request.duration_ms});
  }
  const std::optional<Clock::time_point> last_end = end_of_all(connection.get(), granted);
  if (!last_end) {
    std::cerr << program_name << ": holding " << id_list(granted)
              << " until SIGINT or SIGTERM (Ctrl-C), which releases "
              << (granted.size() == 1 ? "it" : "them") << '\n';
  }
  // A signal that came while the requests were being sent is still pending, so the wait returns at
  // once.
  const int signal_number = stop.wait(last_end);
  // Without a deadline a signal is the expected end and needs no notice; with one it cuts the
  // requests short.
  if (signal_number != 0 && last_end) {
    std::cerr << program_name << ": " << (signal_number == SIGINT ? "SIGINT" : "SIGTERM")
              << ": ending " << id_list(granted) << " before "
              << (granted.size() == 1 ? "its" : "their") << " time\n";
  }
  bool released = true;
  // One failed release doesn't stop the others from being tried; it only turns the result false.
  for (const Granted& request : granted) {
    // A timed request ends by itself, or with the connection.
    if (request.duration_ms) {
      continue;
    }
    const std::int32_t result = zel_vanto_client_release(connection.get(), request.id);
    if (result < 0) {
      std::cerr << "release of request " << request.id << ": " << failed_call_text(result) << '\n';
      released = false;
    } else {
      out << "request " << request.id << " released\n";
    }
  }
  return released;
}

// ---- The listing -------------------------------------------------------------

// The node table's kind of a node code, as the library maps codes; nothing
// for a code without a node, or when the library cannot be loaded here.
class NodeNames {
 public:
  NodeNames() {
    try {
      // Loaded once for the whole listing; a failure leaves library_ empty, and kind then answers
      // nothing for every code.
      library_ = load_library(VANTO_LIBRARY_FILE);
    } catch (const std::exception&) {
      // Codes are listed as numbers then.
    }
  }

  [[nodiscard]] std::optional<rules::NodeKind> kind(std::int16_t code) const {
    if (!library_) {
      return std::nullopt;
    }
    return rules::node_kind(static_cast<rules::NodeIndex>(library_->get_sysfs_node_index(code)));
  }

 private:
  std::optional<Library> library_;
};

bool print_listing(const std::string& socket, bool json, std::ostream& out) {
  const Connection connection = connect(socket);
  const std::vector<zel_vanto_request_info> requests = list_requests(connection.get());
  const NodeNames names;
  // Made an array explicitly: a default json value is null, and an empty listing would print null
  // instead of [].
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  // The headings are a row like the others, so they count towards the column widths.
  std::vector<std::array<std::string, 7>> rows{
      {"REQUEST", "PID", "UID", "NODE", "CPU", "VALUE", "LEFT"}};
  for (const zel_vanto_request_info& request : requests) {
    const std::optional<rules::NodeKind> kind = names.kind(request.node_code);
    // A node of unknown kind keeps its CPU number, since nothing here says that it has no meaning.
    const bool per_cpu = !kind || kind->per_cpu;
    const bool timed = request.remaining_ms != ZEL_VANTO_CLIENT_UNTIL_RELEASED;
    const std::string node =
        kind ? std::string(kind->name) : "code " + std::to_string(request.node_code);
    if (json) {
      entries.push_back(
          {{"request", request.request_id},
           {"pid", request.pid},
           {"uid", request.uid},
           {"node", kind ? nlohmann::ordered_json(node) : nullptr},
           {"code", request.node_code},
           {"cpu", per_cpu ? nlohmann::ordered_json(request.cpu) : nullptr},
           {"value", request.value},
           {"remaining_ms", timed ? nlohmann::ordered_json(request.remaining_ms) : nullptr}});
      continue;
    }
    rows.push_back({std::to_string(request.request_id), std::to_string(request.pid),
                    std::to_string(request.uid), node, per_cpu ? std::to_string(request.cpu) : "-",
                    std::to_string(request.value),
                    timed ? std::to_string(request.remaining_ms) + " ms" : "until released"});
  }
  if (json) {
    const nlohmann::ordered_json document = {{"service", socket}, {"requests", std::move(entries)}};
    // The socket path may hold bytes that are not UTF-8, on which dump throws by default; replace
    // writes U+FFFD for them.
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return true;
  }
  std::array<std::size_t, 7> widths{};
  for (const auto& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths.at(column) = std::max(widths.at(column), row.at(column).size());
    }
  }
  for (const auto& row : rows) {
    // The last column is left unpadded, so lines don't end in spaces.
    for (std::size_t column = 0; column + 1 < row.size(); ++column) {
      // Pads to the widest cell plus two: in a column 5 wide, "42" is followed by 5 spaces.
      out << row.at(column) << std::string(widths.at(column) - row.at(column).size() + 2, ' ');
    }
    out << row.back() << '\n';
  }
  return true;
}

}  // namespace

// The listing always passes, and a series passes only when each of its requests raises. The first
// that doesn't is the one named in the refusal.
std::string service_refusal(const std::string& subcommand, const Step& step) {
  if (std::holds_alternative<ListRequests>(step)) {
    return {};
  }
  const auto* const series = std::get_if<RequestSeries>(&step);
  if (series == nullptr) {
    return subcommand + " does not go through the service: run it without --service";
  }
  const auto unraising = std::ranges::find(series->requests, false, &Request::raises);
  if (unraising == series->requests.end()) {
    return {};
  }
  // The raising subcommands are found by their --for flag, so the message follows the table when
  // subcommands are added.
  std::string raises;
  for (const Subcommand& each : subcommands()) {
    if (std::ranges::any_of(each.flags,
                            [](const Flag& flag) { return std::string(flag.name) == "--for"; })) {
      raises += (raises.empty() ? "" : ", ") + each.name;
    }
  }
  return "\"" + shown_word(unraising->asked) +
         "\" does not go through the service, which takes raises (" + raises +
         ") and ends each when the vanto-ctl holding it stops (Ctrl-C, SIGTERM) or its --for "
         "runs out";
}

// The step must have passed service_refusal: one that is neither a listing nor a series makes
// std::get throw std::bad_variant_access.
bool run_through_service(const std::string& socket, const Step& step, std::ostream& out,
                         const std::function<void()>& flush_out) {
  if (const auto* const listing = std::get_if<ListRequests>(&step)) {
    return print_listing(socket, listing->json, out);
  }
  return hold_series(socket, std::get<RequestSeries>(step), out, flush_out);
}

}  // namespace vanto::ctl
