// SPDX-License-Identifier: Apache-2.0
#include "device_check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "dac_access.h"
#include "escaped_text.h"
#include "json_text.h"
#include "missing_node_hint.h"
#include "vanto_rules/gpu_text.h"
#include "zel_vanto_secure_config.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::node_check {
namespace {

// A user's or group's name where the system knows one, else its number.
std::string user_name(uid_t user) {
  // getpwuid_r keeps the strings of entry in this buffer, so the name is copied into the returned
  // string before the buffer goes. An entry too long for it makes the call fail, and the number is
  // shown instead.
  std::array<char, 1024> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(user);
}

// Works as user_name does, with the group database: a failed lookup and an unknown group both give
// the number.
std::string group_name(gid_t group) {
  std::array<char, 1024> buffer{};
  // The word struct is needed here, as the parameter named group hides the type.
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(group);
}

// The mask drops the file type bits and keeps the twelve permission bits, so at most four digits
// are printed: 0100644 gives "0644" and 02755 gives "2755".
std::string octal_mode(unsigned int mode) {
  std::array<char, sizeof "07777"> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%04o", mode & 07777U);
  return digits.data();
}

// c_escaped also escapes quotes and backslashes, so the closing quote is the one unescaped quote
// after the first.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(c_escaped(text)).append("\"");
  return out;
}

// A node that belongs to a CPU gets its number as an index, so that nodes sharing one variable can
// be told apart: CPU 2 gives the variable's name and "[2]".
std::string variable_name(const LibraryNode& node) {
  std::string name(node.file.kind.path_variable);
  return node.file.cpu ? name + "[" + std::to_string(*node.file.cpu) + "]" : name;
}

// The node's name in the report: its own path, or its variable's name when
// that holds none.
std::string node_name(const LibraryNode& node) {
  if (node.own_path != nullptr) {
    return shown_word(node.own_path);
  }
  return variable_name(node);
}

bool has_label(const NodeCheck& check) { return check.status.label.error == 0; }

// A path that leads outside the root does not count as expected, even where its text equals the
// kit's.
bool real_path_as_expected(const NodeCheck& check) {
  return check.expected != nullptr && check.status.real_path_error == 0 &&
         !check.status.outside_root && check.status.real_path == check.expected->real_path;
}

// Owner and group are compared by name, as the kit's row gives names and not numbers. An id
// without a name is compared as its decimal text. The mode must match in all twelve bits, set-id
// and sticky bits included.
bool owner_as_expected(const NodeCheck& check) {
  return check.expected != nullptr && user_name(check.status.owner) == check.expected->user &&
         group_name(check.status.group) == check.expected->group &&
         (check.status.mode & 07777U) == check.expected->mode;
}

bool label_as_expected(const NodeCheck& check) {
  return check.expected != nullptr && has_label(check) &&
         check.status.label.context == check.expected->label;
}

// What differs from the kit's row, in words; empty when nothing does.
std::vector<const char*> kit_differences(const NodeCheck& check) {
  // The order of these tests is the order of the words in the text report and of the array in the
  // JSON one.
  std::vector<const char*> differences;
  if (!real_path_as_expected(check)) {
    differences.push_back("real path");
  }
  if (!owner_as_expected(check)) {
    differences.push_back("owner and mode");
  }
  if (!label_as_expected(check)) {
    differences.push_back("label");
  }
  return differences;
}

// Ask this before counting kit_differences: with no row in the kit all three of its comparisons
// fail, and the node would be counted as differing in everything.
bool compared_with_kit(const NodeCheck& check) {
  return check.expected != nullptr && found(check.status);
}

// Which half refused: the mode when it alone would, SELinux otherwise.
RefusedBy refuser(const NodeStatus& status, const ProcessIds& ids) {
  // When reading was refused, both permissions are asked of the mode, otherwise writing alone. For
  // a group member and mode 0620 the class bits are 2: writing alone passes, so SELinux is named,
  // while reading and writing need 6, so the mode is named.
  const int wanted = status.read_error.value_or(0) == EACCES ? R_OK | W_OK : W_OK;
  return mode_permits(ids, status.owner, status.group, status.mode, wanted) ? RefusedBy::selinux
                                                                            : RefusedBy::mode;
}

// Gathers what is known of one node: the kit's row, the state of the file, the number read, who
// refused, and from these whether it is ready. The text and JSON writers work from this result and
// do not open the node again.
NodeCheck check_node(const LibraryNode& node, const NodeRoot& root, const ProcessIds& ids) {
  NodeCheck check;
  check.node = node;
  // A variable without a path leaves nothing to examine. The node stays in the report with ok
  // false, and node_problem gives the reason.
  if (node.own_path == nullptr) {
    return check;
  }
  check.expected = kit_expectation(node.own_path);
  check.status = examine_node(root, node.own_path, node.file.kind.captured);
  const NodeStatus& status = check.status;
  // The number stays empty when the read failed or the bytes are not a number the capture takes;
  // for a captured node either one means it is not ready.
  if (status.reading && status.reading->read) {
    std::int32_t number = 0;
    if (rules::captured_number(status.reading->bytes, number)) {
      check.number = number;
    }
  }
  // Only EACCES is put down to the mode or SELinux. Any other error leaves refused_by empty, and
  // the report then gives the error without a cause.
  const bool refused = status.open_error == EACCES ||
                       (status.reading && !status.reading->read && status.reading->error == EACCES);
  if (refused) {
    check.refused_by = refuser(status, ids);
  }
  // The kit plays no part here: a node with another owner or label is still ready if it opens, and
  // if a captured one reads as a number.
  check.ok = status.type == NodeType::file && !status.open_error &&
             (!node.file.kind.captured || check.number.has_value());
  return check;
}

// A stamp passes when get_tid returns the payload it was minted with, here 42. The caller must
// supply get_tid, as it is called without a test for null.
bool fresh_stamp_passes(const LibraryFacts& library) {
  constexpr std::uint16_t payload = 0x2A;
  // A second try, so that a preemption longer than the window between minting
  // and checking is not reported as a mismatch.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The stamp is minted inside the call, so that little time passes before it is checked; each
    // attempt mints a new one.
    if (library.get_tid(zel_vanto_secure_mint(payload)) == payload) {
      return true;
    }
  }
  return false;
}

std::string owner_text(const NodeCheck& check) {
  return "owner " + shown_word(user_name(check.status.owner)) + ":" +
         shown_word(group_name(check.status.group)) + " mode " + octal_mode(check.status.mode);
}

// The row says who sets the owner and mode, and the wording follows it, so that a reader knows
// whether to look at the init fragment or at the kernel's sysctl entry.
std::string expected_owner_text(const KitExpectation& expected) {
  const std::string owner = std::string(expected.user) + ":" + std::string(expected.group) + " " +
                            octal_mode(expected.mode);
  return expected.mode_set_by_init
             ? "the kit's init fragment gives it to " + owner
             : "the kit expects the kernel's own " + owner + " (a sysctl entry)";
}

// Says first what was found (a label, no label, or an error that left it unknown), then how it
// stands to the kit's row, if there is one.
std::string label_text(const NodeCheck& check) {
  const SecurityContext& label = check.status.label;
  std::string text;
  if (label.error == 0) {
    text = "labelled " + shown_word(label.context);
  } else if (means_no_label(label.error)) {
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
  // The genfscon line is named only when a label was read and differs. Without a label the
  // expected one is added in brackets, since a missing line is then not shown to be the reason.
  const std::string expected = "the kit expects " + std::string(check.expected->label);
  return label.error == 0 ? text + ", " + expected +
                                ": genfscon line missing: " + std::string(check.expected->genfscon)
                          : text + " (" + expected + ")";
}

// Gives an empty text when nothing was refused. write_node relies on this, as it calls the
// function for every node.
std::string refusal_cause(const NodeCheck& check) {
  if (!check.refused_by) {
    return {};
  }
  if (*check.refused_by == RefusedBy::mode) {
    std::string cause = "the mode refuses: " + owner_text(check);
    return check.expected != nullptr ? cause + "; " + expected_owner_text(*check.expected) : cause;
  }
  std::string cause = "SELinux refuses: " + label_text(check);
  // With the label already as the kit wants it, the label cannot explain the refusal, which leaves
  // the process's domain.
  if (label_as_expected(check)) {
    cause += ", so the domain is not in the kit's client attribute";
  }
  return cause;
}

// Serves failed and successful reads alike. The bytes are quoted, so a trailing newline shows as
// \n and the report line stays whole; for a cut reading, the count is of the bytes kept.
std::string reading_words(const NodeReading& reading) {
  if (!reading.read) {
    return "unreadable: " + error_text(reading.error);
  }
  return quoted(reading.bytes) +
         (reading.truncated ? " (the first " + std::to_string(reading.bytes.size()) + " bytes)"
                            : std::string());
}

// Why a node is not ready for the library, in words; empty when it is.
std::string node_problem(const CheckReport& report, const NodeCheck& check) {
  const NodeStatus& status = check.status;
  if (check.node.own_path == nullptr) {
    return "the variable holds no path";
  }
  // The type is settled first, because the errors of opening and reading tested below matter only
  // for a regular file.
  switch (status.type) {
    case NodeType::file:
      break;
    case NodeType::missing:
      return "missing; exists up to " + shown_word(status.nearest) +
             missing_node_hint(report.root.has_value());
    case NodeType::unreadable:
      return "cannot be looked up: " + error_text(status.lookup_error);
    default:
      return std::string(type_words(status.type)) + ", not a regular file as a node is";
  }
  // Carries its own "; " so that it can be added as it is to an open or a read failure, and adds
  // nothing when no refusal was found.
  const std::string cause = check.refused_by ? "; " + refusal_cause(check) : std::string();
  if (status.open_error) {
    return "cannot be opened for writing: " + error_text(*status.open_error) + cause;
  }
  if (status.reading && !status.reading->read) {
    return "opens for writing, but cannot be read: " + reading_words(*status.reading) +
           "; the capture would fail" + cause;
  }
  if (status.reading && !check.number) {
    return "opens for writing, but reads " + reading_words(*status.reading) +
           ", which is not a number: the capture would fail";
  }
  return {};
}

// Meant for a node that is ready, so opening is stated without a test. The reading is added only
// where there is a number to go with it.
std::string node_findings(const NodeCheck& check) {
  std::string findings = "opens for writing";
  if (check.status.reading && check.number) {
    findings += ", reads " + reading_words(*check.status.reading) + ", the number " +
                std::to_string(*check.number);
  }
  return findings;
}

std::string library_verdict(const CheckReport& report, const NodeCheck& check) {
  return check.ok ? "ok: ready for the library: " + node_findings(check)
                  : "FAIL: not ready for the library: " + node_problem(report, check);
}

std::string kit_verdict(const NodeCheck& check) {
  if (check.expected == nullptr) {
    return "not in the kit's node table";
  }
  const std::vector<const char*> differences = kit_differences(check);
  if (differences.empty()) {
    return "as the kit expects";
  }
  // Joins the differences with commas, for example "differs from the kit: real path, label".
  std::string verdict = "differs from the kit:";
  for (std::size_t at = 0; at < differences.size(); ++at) {
    verdict += (at == 0 ? " " : ", ");
    verdict += differences.at(at);
  }
  return verdict;
}

// The kit's own path is added only when the two differ, so that a matching node keeps a short
// field. An unresolved path gives the error instead.
std::string real_path_text(const NodeCheck& check) {
  const NodeStatus& status = check.status;
  if (status.real_path_error != 0) {
    return "real unknown (" + error_text(status.real_path_error) + ")";
  }
  std::string text = "real " + shown_word(status.real_path);
  if (status.outside_root) {
    text += " (outside the root)";
  }
  if (check.expected != nullptr && !real_path_as_expected(check)) {
    text += " (the kit labels " + std::string(check.expected->real_path) + ")";
  }
  return text;
}

// The fields after the verdict: the kit's verdict, the real path, owner and
// mode, and label; nothing for a node that is not there to look at.
std::string node_details(const NodeCheck& check) {
  if (check.node.own_path == nullptr || !found(check.status)) {
    return {};
  }
  // Each field brings its tab in front, so a node without details ends its line right after the
  // library's verdict, with no empty fields.
  std::string details =
      "\t" + kit_verdict(check) + "\t" + real_path_text(check) + "\t" + owner_text(check);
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
  // If both sides use the same access constant, the constant cannot be the cause, and the failure
  // is put down to timing.
  return std::string("FAIL: a fresh stamp of this build fails the library's get_tid: ") +
         (report.key_code_matches
              ? "the library's stamp timing differs from this build's"
              : "the library checks another access constant than this build mints with");
}

std::string domain_text(const SecurityContext& domain) {
  if (domain.error != 0) {
    return "none (/proc/self/attr/current: " + error_text(domain.error) + ")";
  }
  // An empty context without an error is told apart from a failed read, as both mean no domain but
  // for different reasons.
  return domain.context.empty() ? "none (/proc/self/attr/current is empty)"
                                : shown_word(domain.context);
}

std::string process_line(const CheckReport& report) {
  return "user " + shown_word(user_name(report.user)) + ":" + shown_word(group_name(report.group)) +
         "\tdomain " + domain_text(report.domain);
}

// Counts readiness over all nodes and kit differences over the compared ones, though both are
// shown out of the total. With 10 nodes, 8 compared and 2 differing, the line ends "2 of 10 differ
// from the kit"; with none differing, "8 of 10 as the kit expects".
std::string summary_line(const CheckReport& report) {
  std::size_t ready = 0;
  std::size_t compared = 0;
  std::size_t differing = 0;
  std::string not_ready;
  for (const NodeCheck& check : report.nodes) {
    if (check.ok) {
      ++ready;
    } else {
      // The first node that is not ready opens the list and later ones follow after a comma; the
      // list stays empty when all are ready.
      not_ready += (not_ready.empty() ? "; not ready: " : ", ") + node_name(check.node);
    }
    if (compared_with_kit(check)) {
      ++compared;
      differing += kit_differences(check).empty() ? 0U : 1U;
    }
  }
  const std::string count = std::to_string(report.nodes.size());
  std::string line = std::string(report.ok ? "ok: " : "FAIL: ") + std::to_string(ready) + " of " +
                     count + " nodes ready for the library, the stamp " +
                     (report.stamp_passes ? "passes" : "fails") + not_ready;
  if (compared == 0) {
    return line + "; none set against the kit";
  }
  if (differing == 0) {
    return line + "; " + std::to_string(compared) + " of " + count + " as the kit expects";
  }
  return line + "; " + std::to_string(differing) + " of " + count + " differ from the kit";
}

// The text is built before the call even when it is not wanted, so callers must pass an expression
// that is valid in both cases.
std::optional<std::string> optional_text(bool present, const std::string& text) {
  return present ? std::optional<std::string>(text) : std::nullopt;
}

void write_expected(JsonWriter& json, const KitExpectation* expected) {
  json.key("expected");
  if (expected == nullptr) {
    json.null();
    return;
  }
  json.begin_object();
  json.member("real_path", expected->real_path);
  json.member("user", expected->user);
  json.member("group", expected->group);
  json.member("mode", octal_mode(expected->mode));
  json.member("mode_set_by", expected->mode_set_by_init ? "init" : "kernel");
  json.member("label", expected->label);
  json.end_object();
}

// Most keys are written for every node, with null where nothing is known, so that readers find the
// same shape. The exceptions are "problem", "exists_up_to", "reads", "text" and "number", which
// appear only where they apply.
void write_node(JsonWriter& json, const CheckReport& report, const NodeCheck& check) {
  const NodeStatus& status = check.status;
  const LibraryNode& node = check.node;
  const bool has_path = node.own_path != nullptr;
  const bool is_found = has_path && found(status);
  json.begin_object();
  // The inner choice keeps a string from being built from a null pointer, which optional_text's
  // own test would come too late to prevent.
  json.member("node", optional_text(has_path, has_path ? node.own_path : ""));
  json.member("variable", variable_name(node));
  json.member("path", optional_text(has_path, status.path));
  json.member("type", type_name(status.type));
  json.member("exists", has_path && status.type != NodeType::missing);
  json.member("opens_for_writing", status.type == NodeType::file && !status.open_error);
  json.member("ok", check.ok);
  if (!check.ok) {
    json.member("problem", node_problem(report, check));
  }
  if (has_path && status.type == NodeType::missing) {
    json.member("exists_up_to", status.nearest);
  }
  if (status.reading) {
    json.member("reads", status.reading->read);
    if (status.reading->read) {
      json.member("text", status.reading->bytes);
    }
    json.key("number");
    if (check.number) {
      json.value(std::int64_t{*check.number});
    } else {
      json.null();
    }
  }
  json.member("real_path",
              optional_text(is_found && status.real_path_error == 0, status.real_path));
  if (is_found) {
    json.member("outside_root", status.outside_root);
    json.member("user", user_name(status.owner));
    json.member("group", group_name(status.group));
    // The wider signed type holds every 32-bit id, so 4294967295 is written as it is and not as
    // -1.
    json.member("uid", std::int64_t{status.owner});
    json.member("gid", std::int64_t{status.group});
  } else {
    // A node that was not found gets null here, as a uid of 0 would read as owned by root.
    for (const char* name : {"outside_root", "user", "group", "uid", "gid"}) {
      json.key(name);
      json.null();
    }
  }
  json.member("mode", optional_text(is_found, octal_mode(status.mode)));
  json.member("label", optional_text(is_found && has_label(check), status.label.context));
  write_expected(json, check.expected);
  json.key("differs_from_kit");
  // An empty array means compared and equal; null means there was nothing to compare.
  if (compared_with_kit(check)) {
    json.begin_array();
    for (const char* difference : kit_differences(check)) {
      json.value(difference);
    }
    json.end_array();
  } else {
    json.null();
  }
  json.member("open_tried", status.open_tried);
  json.key("refused_by");
  if (check.refused_by) {
    json.value(*check.refused_by == RefusedBy::mode ? "mode" : "selinux");
  } else {
    json.null();
  }
  json.member("cause", optional_text(check.refused_by.has_value(), refusal_cause(check)));
  json.end_object();
}

}  // namespace

// Runs the whole check and fills the report that report_text and report_json turn into words. The
// ids are read once, so all nodes are judged by the same ones. root is where the nodes are
// examined, while root_given is only recorded for the report.
CheckReport check_device(const std::vector<LibraryNode>& nodes, const LibraryFacts& library,
                         const NodeRoot& root, const std::optional<std::string>& root_given) {
  CheckReport report;
  report.root = root_given;
  const ProcessIds ids = process_ids();
  report.user = ids.user;
  report.group = ids.group;
  report.domain = process_domain();
  report.library_file = library.file;
  report.library_version = library.version;
  report.ok = true;
  for (const LibraryNode& node : nodes) {
    // The node is added before ok is updated, so a failed node does not keep the ones after it
    // from being checked.
    report.nodes.push_back(check_node(node, root, ids));
    report.ok = report.ok && report.nodes.back().ok;
  }
  report.stamp_passes = fresh_stamp_passes(library);
  // This does not change ok; it picks the explanation when the stamp fails.
  report.key_code_matches = library.key_code == VANTO_ACCESS_CONSTANT;
  report.ok = report.ok && report.stamp_passes;
  return report;
}

// Formats a finished report. User and group names are looked up now, from the ids stored in it, so
// it belongs in the process that made the check.
std::string report_text(const CheckReport& report) {
  std::string text;
  for (const NodeCheck& check : report.nodes) {
    text +=
        node_name(check.node) + '\t' + library_verdict(report, check) + node_details(check) + '\n';
  }
  text += "process\t" + process_line(report) + '\n';
  text += "stamp\t" + stamp_line(report) + '\n';
  text += "summary\t" + summary_line(report) + '\n';
  return text;
}

std::string report_json(const CheckReport& report) {
  JsonWriter json;
  json.begin_object();
  json.key("nodes");
  json.begin_array();
  for (const NodeCheck& check : report.nodes) {
    write_node(json, report, check);
  }
  json.end_array();
  json.key("stamp");
  json.begin_object();
  json.member("passes", report.stamp_passes);
  json.member("key_code_matches", report.key_code_matches);
  json.end_object();
  json.member("ok", report.ok);
  json.member("schema_version", std::int64_t{check_schema_version});
  json.member("root", report.root);
  json.key("library");
  json.begin_object();
  json.member("file", report.library_file);
  json.member("version", optional_text(!report.library_version.empty(), report.library_version));
  json.end_object();
  // A failed read and an empty context both become null here; the text report tells them apart.
  json.member("domain", optional_text(report.domain.error == 0 && !report.domain.context.empty(),
                                      report.domain.context));
  json.key("process");
  json.begin_object();
  json.member("user", user_name(report.user));
  json.member("group", group_name(report.group));
  json.member("uid", std::int64_t{report.user});
  json.member("gid", std::int64_t{report.group});
  json.end_object();
  // The same sentence as the text report's last line, so both forms give one verdict.
  json.member("summary", summary_line(report));
  json.end_object();
  return json.text();
}

}  // namespace vanto::node_check
