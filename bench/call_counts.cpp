// SPDX-License-Identifier: Apache-2.0
// Makes one kind of call a given number of times, for an instruction count
// under callgrind:
//   vanto_call_counts <request name | refused_stale | get_tid | gettimeofday> COUNT
// For a request it calls apply_value COUNT times and then write_directly with
// the same bytes COUNT times; fresh stamps are minted before each call, outside
// the functions whose instructions are counted.
#include <sys/time.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "direct_write.h"
#include "fresh_stamp.h"
#include "requests.h"
#include "zel_vanto_secure.h"

namespace {

using namespace vanto::bench;

// Returns the process exit code: 0 when all calls wrote the full text, 1 at the first that did
// not. The two loops run one after the other and make equal numbers of calls, so the counts of
// apply_value and write_directly can be compared directly.
int send(const NodeDirectory& nodes, const Request& request, long count) {
  for (long i = 0; i < count; ++i) {
    // The stamp is minted anew in each pass, because a run under callgrind is slow enough for a
    // single one to age past its window. The result must equal the text's length, 6 for "1234 2",
    // so a short write fails too.
    if (apply_value(request.stamped_value(), request.cpu_index, request.node_code,
                    request.release) != request.expected_result()) {
      std::cerr << request.name << ": apply_value did not write the expected bytes\n";
      return 1;
    }
  }
  const char* const path = nodes.path(request.node).c_str();
  for (long i = 0; i < count; ++i) {
    if (write_directly(path, request.text) != request.expected_result()) {
      std::cerr << request.name << ": the node did not take the bytes\n";
      return 1;
    }
  }
  return 0;
}

int check_stamps(long count) {
  for (long i = 0; i < count; ++i) {
    // The payload has to fit in 16 bits, since mint_fresh casts it to uint16_t before stamping;
    // 1234 does and comes back unchanged.
    if (get_tid(mint_fresh(1234)) != 1234) {
      std::cerr << "get_tid refused a fresh stamp\n";
      return 1;
    }
  }
  return 0;
}

// The clock read alone, to be set beside the get_tid count.
int read_clock(long count) {
  for (long i = 0; i < count; ++i) {
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0) {
      return 1;
    }
  }
  return 0;
}

// A call counts as refused only when it returns -1.
int refuse(long count) {
  for (long i = 0; i < count; ++i) {
    if (apply_value(refused_request_value(), refused_request_cpu, ZEL_VANTO_SECURE_CODE_CPU_BOOST,
                    false) != -1) {
      std::cerr << "the stale request was not refused\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vanto_call_counts <request | refused_stale | get_tid | gettimeofday> "
                 "COUNT\n";
    return 2;
  }
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  const std::string_view operation = args[1];
  // A count of zero or less makes no calls and still exits 0.
  const long count = std::strtol(args[2], nullptr, 10);
  try {
    const NodeDirectory nodes{std::string(gpu_node_text)};
    // Runs before every operation, so the capture of the GPU value is done before the counted
    // loop. It adds 12 apply_value calls of its own to the profile: one for the capture, ten for
    // the requests and one that is refused.
    if (const std::string fault = check_requests(nodes); !fault.empty()) {
      std::cerr << "vanto_call_counts: " << fault << '\n';
      return 1;
    }
    if (operation == "get_tid") {
      return check_stamps(count);
    }
    if (operation == "gettimeofday") {
      return read_clock(count);
    }
    if (operation == "refused_stale") {
      return refuse(count);
    }
    for (const Request& request : writing_requests()) {
      if (operation == request.name) {
        return send(nodes, request, count);
      }
    }
    // A mistyped name gets here only after the node files were made and checked; it exits with 2,
    // as wrong usage does, while a failed call exits with 1.
    std::cerr << "vanto_call_counts: no operation named " << operation << '\n';
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "vanto_call_counts: " << error.what() << '\n';
    return 1;
  }
}
