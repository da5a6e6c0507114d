// SPDX-License-Identifier: Apache-2.0
#include "node_check.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "dac_access.h"
#include "file_descriptor.h"
#include "missing_node_hint.h"
#include "node_root.h"
#include "vanto_rules/gpu_text.h"
#include "vanto_rules/node_index.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::ctl {
namespace {

// Checks whether this process can use the nodes it is given and whether the library accepts a
// stamp of this build. check_node goes from a path's type to its status, a trial open and, for the
// GPU boost node, a read; check_nodes gathers the results with the stamp's into one CheckReport.
// print_check and print_check_json both work from that report and share the wording of problems
// and causes. Each NodeCheck points to its LibraryNode, so the node list must outlive the report.
std::optional<int> open_error_for_writing(const std::string& path) {
  // Non-blocking: a path that became a FIFO since it was looked at must not
  // hang the check. Nothing is ever written to the descriptor.
  const FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.is_open()) {
    return errno;
  }
  return std::nullopt;
}

// A user's or group's name where the system knows one, else its number.
std::string user_name(uid_t user) {
  std::array<char, 1024> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  // An unknown user gives a zero return with found set to null, and an entry too long for the
  // buffer gives an error; both fall back to the number.
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(user);
}

std::string group_name(gid_t group) {
  std::array<char, 1024> buffer{};
  struct group entry {};
  struct group* found = nullptr;
  // The group's member list has to fit in the buffer too, so a very large group may be shown by
  // its number.
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(group);
}

std::string octal_mode(unsigned int mode) {
  // The mask drops the file type bits, so 0100644 prints as "0644". At most four digits remain,
  // which fit with their terminating null.
  std::array<char, sizeof "07777"> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%04o", mode & 07777U);
  return digits.data();
}

bool has_label(const NodeCheck& check) { return check.status.label.error == 0; }

// Compares names rather than ids, because the kit gives names; an id the system cannot name is
// compared as its number. A node without a kit row is never as expected.
bool owner_as_expected(const NodeCheck& check) {
  return check.expected != nullptr && user_name(check.status.owner) == check.expected->user &&
         group_name(check.status.group) == check.expected->group &&
         (check.status.mode & 07777U) == check.expected->mode;
}

// Needs a label that was read and equals the kit's exactly; a failed read counts as a mismatch,
// and label_text words that case separately.
bool label_as_expected(const NodeCheck& check) {
  return check.expected != nullptr && has_label(check) &&
         check.status.label.context == check.expected->label;
}

// Which half refused: the mode when it alone would, SELinux otherwise.
RefusedBy refuser(const NodeCheck& check, const node_check::ProcessIds& ids) {
  // Reading is asked for only when a read was itself refused. Asking for it with a refused write
  // would blame a mode such as 0200, which does let the owner write.
  const int wanted = check.status.read_error.value_or(0) == EACCES ? R_OK | W_OK : W_OK;
  return node_check::mode_permits(ids, check.status.owner, check.status.group, check.status.mode,
                                  wanted)
             ? RefusedBy::selinux
             : RefusedBy::mode;
}

NodeCheck check_node(const LibraryNode& node, const node_check::NodeRoot& root,
                     const node_check::ProcessIds& ids) {
  NodeCheck check;
  check.node = &node;
  // The variable is read now, so a redirected node is checked at its new place, while own_path
  // still finds the kit's row.
  const char* const path = *node.variable;
  check.path = path != nullptr ? path : "";
  check.expected = kit_expectation(node.own_path);
  check.type = node_type(check.path);
  const bool is_gpu_boost_node = node.index == rules::NodeIndex::gpu_boost;
  // Only a regular file is examined and opened; for anything else the type alone explains the
  // failure.
  if (check.type.state != NodeState::file) {
    return check;
  }
  check.status = node_check::examine_node(root, node.own_path, is_gpu_boost_node);
  // A write error found during the examination stands as the open's result, and no open is tried.
  // open_tried records which of the two gave open_error.
  if (check.status.write_error != 0) {
    check.open_error = check.status.write_error;
  } else {
    check.open_tried = true;
    check.open_error = open_error_for_writing(check.path);
  }
  if (is_gpu_boost_node) {
    // What the capture's one read gives, with the number it takes from it.
    check.reading = read_node(check.path, rules::capture_read_size);
    // The number is stored only when the bytes convert, so an empty check.number means that the
    // read or the conversion failed.
    std::int32_t number = 0;
    if (check.reading->state == NodeState::file &&
        rules::captured_number(check.reading->bytes, number)) {
      check.number = number;
    }
  }
  // Only EACCES is put down to the mode or SELinux. Another error, such as EROFS for a read-only
  // file system, is reported without a cause.
  const bool refused = check.open_error == EACCES ||
                       (check.reading && check.reading->state == NodeState::unreadable &&
                        check.status.read_error == EACCES);
  if (refused) {
    check.refused_by = refuser(check, ids);
  }
  // For the GPU boost node opening is not enough: the capture also needs a number from it.
  check.ok = !check.open_error && (!is_gpu_boost_node || check.number.has_value());
  return check;
}

bool fresh_stamp_passes(const Library& library) {
  constexpr std::uint16_t payload = 0x2A;
  // A second try, so that a preemption longer than the window between minting
  // and checking is not reported as a mismatch.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The stamp passes when get_tid returns the very payload that went into it, here 0x2A.
    if (library.get_tid(zel_vanto_secure_mint(payload)) == payload) {
      return true;
    }
  }
  return false;
}

// What was found wrong with a node, in words; empty when nothing was.
std::string node_problem(const CheckReport& report, const NodeCheck& check) {
  // The tests follow the order of the check, from type to opening to reading to number, and the
  // first failure is the one reported. Each later message can therefore say that the earlier
  // stages worked.
  switch (check.type.state) {
    case NodeState::file:
      break;
    case NodeState::missing:
      return "missing" + missing_node_hint(report.root.has_value());
    case NodeState::unreadable:
      return "cannot be looked up: " + error_text(check.type.error_number);
    default:
      return std::string(state_words(check.type.state)) + ", not a regular file as a node is";
  }
  const std::string cause = check.refused_by ? "; " + refusal_cause(check) : std::string();
  if (check.open_error) {
    return "cannot be opened for writing: " + error_text(*check.open_error) + cause;
  }
  if (check.reading && check.reading->state != NodeState::file) {
    return "opens for writing, but cannot be read: " + describe(*check.reading) +
           "; the capture would fail" + cause;
  }
  if (check.reading && !check.number) {
    return "opens for writing, but reads " + describe(*check.reading) +
           ", which is not a number: the capture would fail";
  }
  return {};
}

// Meant for a node that is ok. Only the GPU boost node has a reading, so the others get just the
// first words.
std::string node_findings(const NodeCheck& check) {
  std::string findings = "opens for writing";
  if (check.reading && check.number) {
    findings +=
        ", reads " + describe(*check.reading) + ", the number " + std::to_string(*check.number);
  }
  return findings;
}

std::string owner_text(const NodeCheck& check) {
  return "owner " + user_name(check.status.owner) + ":" + group_name(check.status.group) +
         " mode " + octal_mode(check.status.mode);
}

std::string expected_owner_text(const KitExpectation& expected) {
  const std::string owner = std::string(expected.user) + ":" + std::string(expected.group) + " " +
                            octal_mode(expected.mode);
  return expected.mode_set_by_init ? "the kit's init fragment gives it to " + owner
                                   : "the kit expects the kernel's own " + owner +
                                         " (a sysctl "
                                         "entry)";
}

std::string label_text(const NodeCheck& check) {
  const node_check::SecurityContext& label = check.status.label;
  std::string text;
  // A node known to have no label is told apart from one whose label could not be read, since the
  // second leaves the question open.
  if (label.error == 0) {
    text = "labelled " + label.context;
  } else if (node_check::means_no_label(label.error)) {
    text = "no SELinux label";
  } else {
    text = "label unknown (" + error_text(label.error) + ")";
  }
  if (check.expected == nullptr) {
    return text;
  }
  if (label_as_expected(check)) {
    return text + " as the kit expects";
  }
  const std::string expected = "the kit expects " + std::string(check.expected->label);
  // Only a label that was read and differs leads to the kit's genfscon line being quoted as
  // missing. Without a label to compare, the expectation is merely added in brackets.
  return label.error == 0 ? text + ", " + expected +
                                ": genfscon line missing: " + std::string(check.expected->genfscon)
                          : text + " (" + expected + ")";
}

// The node's real path, owner and mode, and label, each in a field of its own.
std::string node_details(const NodeCheck& check) {
  // Without a regular file and a successful lookup there is no owner, mode or label to show.
  if (check.type.state != NodeState::file || check.status.lookup_error != 0) {
    return {};
  }
  // Each field brings its own leading tab, so print_check can append the result directly, and an
  // empty result adds no stray separator.
  std::string details = "\treal ";
  details += check.status.real_path_error != 0
                 ? "unknown (" + error_text(check.status.real_path_error) + ")"
                 : check.status.real_path;
  // The paths are compared only when the real one was resolved; a difference means that the kit's
  // label is meant for another file than the one found.
  if (check.expected != nullptr && check.status.real_path_error == 0 &&
      check.status.real_path != check.expected->real_path) {
    details += " (the kit labels " + std::string(check.expected->real_path) + ")";
  }
  details += "\t" + owner_text(check);
  if (check.expected != nullptr) {
    details += owner_as_expected(check) ? " as the kit gives it"
                                        : "; " + expected_owner_text(*check.expected);
  }
  return details + "\t" + label_text(check);
}

std::string stamp_line(const CheckReport& report) {
  if (report.stamp_passes) {
    return "ok: a fresh stamp of this build passes the library's get_tid";
  }
  // check_nodes compares the constants directly, so when they match, a failed stamp is put down to
  // timing.
  return std::string("FAIL: a fresh stamp of this build fails the library's get_tid: ") +
         (report.key_code_matches
              ? "the library's stamp timing differs from this build's"
              : "the library checks another access constant than this build mints with");
}

std::string domain_text(const node_check::SecurityContext& domain) {
  if (domain.error != 0) {
    return "none (/proc/self/attr/current: " + error_text(domain.error) + ")";
  }
  return domain.context.empty() ? "none (/proc/self/attr/current is empty)" : domain.context;
}

std::string summary_line(const CheckReport& report) {
  std::size_t ready = 0;
  // The list carries its own separators and stays empty when all nodes are ready. With one of
  // twelve nodes failing and a good stamp, the line reads "FAIL: 11 of 12 nodes ready, the stamp
  // passes; failing: " and that node's path.
  std::string failing;
  for (const NodeCheck& check : report.nodes) {
    if (check.ok) {
      ++ready;
    } else {
      failing += (failing.empty() ? "; failing: " : ", ") + check.node->own_path;
    }
  }
  return std::string(report.ok ? "ok: " : "FAIL: ") + std::to_string(ready) + " of " +
         std::to_string(report.nodes.size()) + " nodes ready, the stamp " +
         (report.stamp_passes ? "passes" : "fails") + failing;
}

const char* refused_by_name(RefusedBy refused_by) {
  return refused_by == RefusedBy::mode ? "mode" : "selinux";
}

// The caller computes text even when present is false, so the expression passed must be valid in
// both cases.
nlohmann::ordered_json optional_text(bool present, const std::string& text) {
  return present ? nlohmann::ordered_json(text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json expected_json(const KitExpectation* expected) {
  if (expected == nullptr) {
    return nullptr;
  }
  return {{"real_path", expected->real_path},
          {"user", expected->user},
          {"group", expected->group},
          {"mode", octal_mode(expected->mode)},
          {"mode_set_by", expected->mode_set_by_init ? "init" : "kernel"},
          {"label", expected->label}};
}

// Writes the same keys for every node, with null for what is not known, so a reader of the JSON
// need not test whether a key exists.
void add_found(const NodeCheck& check, nlohmann::ordered_json& entry) {
  // The same condition as in node_details, so both outputs show or withhold these facts together.
  const bool found = check.type.state == NodeState::file && check.status.lookup_error == 0;
  entry["real_path"] =
      optional_text(found && check.status.real_path_error == 0, check.status.real_path);
  entry["user"] = optional_text(found, user_name(check.status.owner));
  entry["group"] = optional_text(found, group_name(check.status.group));
  entry["uid"] = found ? nlohmann::ordered_json(check.status.owner) : nullptr;
  entry["gid"] = found ? nlohmann::ordered_json(check.status.group) : nullptr;
  entry["mode"] = optional_text(found, octal_mode(check.status.mode));
  entry["label"] = optional_text(found && has_label(check), check.status.label.context);
  entry["expected"] = expected_json(check.expected);
  entry["open_tried"] = check.open_tried;
  entry["refused_by"] =
      check.refused_by ? nlohmann::ordered_json(refused_by_name(*check.refused_by)) : nullptr;
  entry["cause"] = optional_text(check.refused_by.has_value(), refusal_cause(check));
}

}  // namespace

// Returns an empty string when nothing was refused, which lets add_found call it without a test.
std::string refusal_cause(const NodeCheck& check) {
  if (!check.refused_by) {
    return {};
  }
  if (*check.refused_by == RefusedBy::mode) {
    std::string cause = "the mode refuses: " + owner_text(check);
    return check.expected != nullptr ? cause + "; " + expected_owner_text(*check.expected) : cause;
  }
  std::string cause = "SELinux refuses: " + label_text(check);
  // With the node's label right, the domain that asks is what remains to blame.
  if (label_as_expected(check)) {
    cause += ", so the domain is not in the kit's client attribute";
  }
  return cause;
}

CheckReport check_nodes(const Library& library, const std::vector<LibraryNode>& nodes,
                        const std::optional<std::string>& root) {
  CheckReport report;
  report.root = root;
  report.domain = node_check::process_domain();
  report.library_file = library.file;
  report.library_version = library.interface_version;
  int root_error = 0;
  const std::optional<node_check::NodeRoot> node_root =
      node_check::open_node_root(root.value_or("/"), root_error);
  const node_check::NodeRoot device_root("/", "/");
  // The ids are taken once, so all nodes are judged against the same ones.
  const node_check::ProcessIds ids = node_check::process_ids();
  report.ok = true;
  for (const LibraryNode& node : nodes) {
    report.nodes.push_back(check_node(node, node_root ? *node_root : device_root, ids));
    // check_node has already run at this point, so one failing node does not keep the later ones
    // from being checked.
    report.ok = report.ok && report.nodes.back().ok;
  }
  report.stamp_passes = fresh_stamp_passes(library);
  // This only helps to explain a failed stamp; it does not enter into ok.
  report.key_code_matches = *library.key_code == VANTO_ACCESS_CONSTANT;
  report.ok = report.ok && report.stamp_passes;
  return report;
}

void print_check(const CheckReport& report, std::ostream& out) {
  // Every line starts with a name and a tab: the node's own path here, then "domain", "stamp" and
  // "summary".
  for (const NodeCheck& check : report.nodes) {
    out << check.node->own_path << '\t'
        << (check.ok ? "ok: " + node_findings(check) : "FAIL: " + node_problem(report, check))
        << node_details(check) << '\n';
  }
  out << "domain\t" << domain_text(report.domain) << '\n';
  out << "stamp\t" << stamp_line(report) << '\n';
  out << "summary\t" << summary_line(report) << '\n';
}

void print_check_json(const CheckReport& report, std::ostream& out) {
  // ordered_json keeps keys in the order they are added, so the printed layout follows the code
  // below.
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  for (const NodeCheck& check : report.nodes) {
    nlohmann::ordered_json entry = {
        {"node", check.node->own_path},
        {"path", check.path},
        {"type", state_name(check.type.state)},
        {"exists", check.type.state != NodeState::missing},
        {"opens_for_writing", check.type.state == NodeState::file && !check.open_error},
        {"ok", check.ok},
    };
    if (!check.ok) {
      entry["problem"] = node_problem(report, check);
    }
    // Only the GPU boost node has a reading, so the other entries lack these three keys. text is
    // left out when the read failed, and number is null when none was found.
    if (check.reading) {
      entry["reads"] = check.reading->state == NodeState::file;
      if (check.reading->state == NodeState::file) {
        entry["text"] = check.reading->bytes;
      }
      entry["number"] =
          check.number ? nlohmann::ordered_json(*check.number) : nlohmann::ordered_json(nullptr);
    }
    add_found(check, entry);
    nodes.push_back(std::move(entry));
  }
  const nlohmann::ordered_json document = {
      {"nodes", std::move(nodes)},
      {"stamp", {{"passes", report.stamp_passes}, {"key_code_matches", report.key_code_matches}}},
      {"ok", report.ok},
      {"schema_version", check_schema_version},
      {"root", report.root ? nlohmann::ordered_json(*report.root) : nullptr},
      {"library",
       {{"file", report.library_file},
        {"version", optional_text(!report.library_version.empty(), report.library_version)}}},
      {"domain", optional_text(report.domain.error == 0 && !report.domain.context.empty(),
                               report.domain.context)},
      {"summary", summary_line(report)},
  };
  // Paths and node text may hold bytes that are not UTF-8, on which dump would throw by default;
  // replace prints a substitute character for them instead.
  out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace vanto::ctl
