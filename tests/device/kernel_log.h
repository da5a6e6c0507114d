// SPDX-License-Identifier: Apache-2.0
// SELinux's denials as the device kernel logs them: with no audit daemon, each
// goes to the kernel's log as a line
//   audit: type=1400 audit(TIME:SERIAL): avc:  denied  { PERMISSIONS } for  pid=...
//     comm="..." name="..." ... scontext=... tcontext=... tclass=... permissive=N
// read here with klogctl, which needs syslog_read of the reader's domain. The
// permissive domains (the VM's init) log what they would have been refused,
// at any time; only the enforced denials (permissive=0) are a test's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vanto::device {

struct Denial {
  std::string permissions;  // as the line lists them, "read write"
  std::string comm;         // the program, as the kernel names it (15 characters at most)
  std::string name;         // the file's name, without its directory
  std::string scontext;     // the domain refused
  std::string tcontext;     // the file's label
  std::string tclass;

  bool operator==(const Denial&) const = default;
};

// The enforced denials logged from its construction on.
class DenialWatch {
 public:
  DenialWatch();

  // The kernel logs a denial a little after it refuses the access: waits for
  // at least expected denials, for a few seconds at most, and returns all
  // that came.
  [[nodiscard]] std::vector<Denial> denials(std::size_t expected) const;

 private:
  std::uint64_t last_seen_ = 0;  // the latest audit serial before
};

// The name the kernel's log gives this process: its comm.
std::string own_comm();

void PrintTo(const Denial& denial, std::ostream* out);

}  // namespace vanto::device
