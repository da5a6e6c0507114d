// SPDX-License-Identifier: Apache-2.0
#include "arbiter.h"

#include <algorithm>
#include <cerrno>

#include "vanto_rules/cpu_numbers.h"
#include "vanto_rules/node_table.h"

namespace vanto::boostd {

std::int32_t Arbiter::next_id() {
  // Ids keep rising and wrap to 1, passing over the ones still active.
  do {
    // The test for INT32_MAX comes before the addition because signed overflow is undefined, and
    // wrapping to 1 keeps ids apart from the negative errno values that request() returns.
    last_id_ = last_id_ == INT32_MAX ? 1 : last_id_ + 1;
  } while (requests_.contains(last_id_));
  return last_id_;
}

// Every check runs before any state changes. The node is then written before the request is
// recorded, so a failed write has only the inserted value to undo.
std::int32_t Arbiter::request(Millis now, const Requester& requester, const Ask& ask) {
  const auto kind = rules::node_kind(static_cast<rules::NodeIndex>(ask.node_index));
  if (!kind) {
    return -ENODEV;
  }
  if (!rules::is_cpu_number(ask.cpu)) {
    return -ERANGE;
  }
  if (ask.value < 1 || ask.value > largest_value) {
    return -EINVAL;
  }
  const auto own = clients_.find(requester.client);
  if (own != clients_.end() && own->second.size() >= limits_.requests_per_client) {
    return -EBUSY;
  }

  const bool thread = kind->text_form == rules::NodeTextForm::thread_hint;
  // Requests with equal keys compete for one node state. A thread node has one per thread id
  // (value 1234 gives part 1234), a per-CPU node one per CPU, and any other node a single one,
  // part 0.
  const NodeKey key{kind->index, thread ? ask.value : (kind->per_cpu ? ask.cpu : 0)};
  NodeState& node = nodes_[key];
  node.node_code = ask.node_code;
  node.cpu = kind->per_cpu ? ask.cpu : std::int16_t{0};

  const std::int32_t id = next_id();
  std::optional<Millis> end;
  if (ask.duration_ms != 0) {
    end = now + Millis(std::min(ask.duration_ms, limits_.max_duration_ms));
  }
  // The iterator names this request's own copy; erasing by value would also drop equal values that
  // other requests still hold.
  const auto value = node.values.insert(ask.value);
  if (!settle(key)) {
    // Refused: the node goes back to the requests it had, if it must.
    nodes_.at(key).values.erase(value);
    settle(key);
    return -EIO;
  }
  requests_.emplace(id, Active{requester, key, ask.node_code, ask.cpu, ask.value, end});
  clients_[requester.client].insert(id);
  if (end) {
    ends_.emplace(*end, id);
  }
  return id;
}

// Takes the request out of every index but writes nothing. The caller must settle() the returned
// key afterwards, which also drops a node state left empty.
NodeKey Arbiter::remove(std::map<std::int32_t, Active>::iterator request) {
  const NodeKey key = request->second.key;
  NodeState& node = nodes_.at(key);
  node.values.erase(node.values.find(request->second.value));
  if (request->second.end) {
    ends_.erase({*request->second.end, request->first});
  }
  const auto own = clients_.find(request->second.requester.client);
  if (own != clients_.end()) {
    own->second.erase(request->first);
    if (own->second.empty()) {
      clients_.erase(own);
    }
  }
  requests_.erase(request);
  return key;
}

// Brings the node in line with its largest active value, writing only if that differs from what it
// last took. With 300 and 500 active and 500 written, ending 300 writes nothing, while ending 500
// writes 300.
bool Arbiter::settle(const NodeKey& key) {
  const auto found = nodes_.find(key);
  if (found == nodes_.end()) {
    return true;
  }
  NodeState& node = found->second;
  const std::optional<std::int32_t> winner =
      node.values.empty() ? std::nullopt : std::optional(*node.values.rbegin());
  bool written = true;
  if (winner != node.written) {
    // Without a winner the write is a release: a thread node still needs its thread id, which is
    // the key's part, and other nodes get 0.
    const bool thread = rules::is_thread_node(key.index);
    const NodeWrite write{key, node.node_code, node.cpu, winner.value_or(thread ? key.part : 0),
                          !winner.has_value()};
    written = writer_.write(write);
    // What the node holds changes only with a write it took.
    if (written) {
      node.written = winner;
    }
  }
  // After a failed release the state stays, with written still set, so that a later settle() knows
  // what the node holds.
  if (node.values.empty() && !node.written) {
    nodes_.erase(found);
  }
  return written;
}

void Arbiter::remove_and_settle(const std::vector<std::int32_t>& ids) {
  // Every request goes first, so that a node whose requests all end is
  // written once.
  std::set<NodeKey> touched;
  for (const std::int32_t id : ids) {
    const auto request = requests_.find(id);
    if (request != requests_.end()) {
      touched.insert(remove(request));
    }
  }
  for (const NodeKey& key : touched) {
    settle(key);
  }
}

std::int32_t Arbiter::release(std::uint64_t client, std::int32_t request_id) {
  const auto request = requests_.find(request_id);
  if (request == requests_.end() || request->second.requester.client != client) {
    return -ENOENT;
  }
  remove_and_settle({request_id});
  return 0;
}

void Arbiter::end_client(std::uint64_t client) {
  const auto own = clients_.find(client);
  if (own != clients_.end()) {
    // The ids are copied first, since remove() shrinks this set and finally erases the client's
    // entry.
    remove_and_settle({own->second.begin(), own->second.end()});
  }
}

void Arbiter::expire(Millis now) {
  std::vector<std::int32_t> ended;
  // Ends are sorted, so the scan stops at the first one still ahead. At now 100, ends 90 and 100
  // are taken and 120 stays.
  for (auto end = ends_.begin(); end != ends_.end() && end->first <= now; ++end) {
    ended.push_back(end->second);
  }
  remove_and_settle(ended);
}

void Arbiter::end_all() {
  std::vector<std::int32_t> ids;
  ids.reserve(requests_.size());
  for (const auto& [id, request] : requests_) {
    ids.push_back(id);
  }
  remove_and_settle(ids);
}

std::optional<Millis> Arbiter::next_end() const {
  if (ends_.empty()) {
    return std::nullopt;
  }
  return ends_.begin()->first;
}

std::vector<service::ListingEntry> Arbiter::list(Millis now) const {
  std::vector<service::ListingEntry> entries;
  entries.reserve(requests_.size());
  for (const auto& [id, request] : requests_) {
    std::uint32_t remaining = service::until_released;
    if (request.end) {
      // A request past its end but not yet expired lists as 0; unclamped, -20 ms would turn into a
      // huge unsigned number.
      remaining = static_cast<std::uint32_t>(std::max(Millis(0), *request.end - now).count());
    }
    entries.push_back(service::ListingEntry{id, request.requester.pid, request.requester.uid,
                                            request.node_code, request.cpu, request.value,
                                            remaining});
  }
  return entries;
}

}  // namespace vanto::boostd
