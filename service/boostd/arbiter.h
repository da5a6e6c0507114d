// SPDX-License-Identifier: Apache-2.0
// The arbitration of every client's requests, pure: it keeps the active
// requests, decides what each node must hold, and asks its NodeWriter for a
// write only when that changes. Time is passed in, so that a test drives it
// with a clock of its own.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "vanto_rules/node_index.h"
#include "vanto_service/protocol.h"

namespace vanto::boostd {

// A time on the service's monotonic clock.
using Millis = std::chrono::milliseconds;

// The value nodes take 1 to this; thread ids are 1 to this too (the library's
// payload is 16 bits, signed: a larger id would be written as another).
inline constexpr std::int32_t largest_value = INT16_MAX;

// One node file the arbiter keeps a state for: a node index, and the CPU of a
// per-CPU kind or the thread id of a thread node (0 for the GPU node).
struct NodeKey {
  rules::NodeIndex index{};
  std::int32_t part = 0;
  auto operator<=>(const NodeKey&) const = default;
};

// One write: the node's winning value (a thread node's: its thread id), or
// the end of its last request (a CPU reset, the GPU's restore, a thread's
// release).
struct NodeWrite {
  NodeKey key;
  std::int16_t node_code = 0;
  std::int16_t cpu = 0;    // the CPU for a per-CPU kind, else 0
  std::int32_t value = 0;  // the winning value or thread id; for an end, the thread id or 0
  bool ends = false;
};

// Carries out the arbiter's writes; true when the node took the text.
class NodeWriter {
 public:
  NodeWriter() = default;
  virtual ~NodeWriter() = default;
  NodeWriter(const NodeWriter&) = delete;
  NodeWriter& operator=(const NodeWriter&) = delete;
  NodeWriter(NodeWriter&&) = delete;
  NodeWriter& operator=(NodeWriter&&) = delete;
  virtual bool write(const NodeWrite& write) = 0;
};

// Who made a request: the connection, and its peer's credentials.
struct Requester {
  std::uint64_t client = 0;
  std::int32_t pid = 0;
  std::uint32_t uid = 0;
};

// A request as a client sends it, with the node index the library gives its
// code (get_sysfs_node_index).
struct Ask {
  std::int16_t node_code = 0;
  std::int16_t node_index = -1;
  std::int16_t cpu = 0;
  std::int32_t value = 0;
  std::uint32_t duration_ms = 0;  // 0: until released or the client goes away
};

struct ArbiterLimits {
  std::size_t requests_per_client = 32;
  std::uint32_t max_duration_ms = 30'000;
};

class Arbiter {
 public:
  // Ids are given from last_id + 1 on (a test starts near the wrap).
  Arbiter(ArbiterLimits limits, NodeWriter& writer, std::int32_t last_id = 0)
      : limits_(limits), writer_(writer), last_id_(last_id) {}

  // A new request: its id (above 0), or -errno: -ENODEV (no node), -ERANGE
  // (CPU), -EINVAL (value), -EBUSY (this client's limit), -EIO (the write
  // it needed failed; the request is not kept).
  std::int32_t request(Millis now, const Requester& requester, const Ask& ask);
  // 0, or -ENOENT for an id that is not an active request of this client.
  std::int32_t release(std::uint64_t client, std::int32_t request_id);
  // Ends every request of a client.
  void end_client(std::uint64_t client);
  // Ends every request whose time is up at now.
  void expire(Millis now);
  // Ends every request.
  void end_all();

  // The nearest end time of an active request; nothing when none has one.
  [[nodiscard]] std::optional<Millis> next_end() const;
  // Every active request, by id, with its time left at now.
  [[nodiscard]] std::vector<service::ListingEntry> list(Millis now) const;
  [[nodiscard]] std::size_t size() const { return requests_.size(); }

 private:
  struct Active {
    Requester requester;
    NodeKey key;
    std::int16_t node_code = 0;
    std::int16_t cpu = 0;
    std::int32_t value = 0;
    std::optional<Millis> end;
  };
  struct NodeState {
    std::int16_t node_code = 0;
    std::int16_t cpu = 0;
    std::multiset<std::int32_t> values;   // of the active requests
    std::optional<std::int32_t> written;  // what the node holds; nothing at rest
  };

  std::int32_t next_id();
  // Removes a request, leaving its node to settle().
  NodeKey remove(std::map<std::int32_t, Active>::iterator request);
  // Writes the node's winning value where it differs from what it holds;
  // false when that write failed.
  bool settle(const NodeKey& key);
  void remove_and_settle(const std::vector<std::int32_t>& ids);

  ArbiterLimits limits_;
  NodeWriter& writer_;
  std::int32_t last_id_ = 0;
  std::map<std::int32_t, Active> requests_;
  std::map<NodeKey, NodeState> nodes_;
  std::set<std::pair<Millis, std::int32_t>> ends_;
  std::map<std::uint64_t, std::set<std::int32_t>> clients_;
};

}  // namespace vanto::boostd
