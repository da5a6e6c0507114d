// SPDX-License-Identifier: Apache-2.0
// vanto-ctl's subcommands: each one's name, what it does, the arguments and
// flags it takes, and the step it makes of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "invocation.h"

namespace vanto::ctl {

class GivenArguments;

struct Argument {
  const char* name = nullptr;
  const char* help = nullptr;
  bool is_text = false;  // a directory, which may be called anything, rather than a number
};

struct Flag {
  const char* name = nullptr;
  const char* help = nullptr;
};

struct Subcommand {
  std::string name;         // "cpu-boost", or "sandbox init" for an action of a group
  std::string description;  // its first line stands in the overview of them all
  std::vector<Argument> arguments;
  std::vector<Flag> flags;
  std::function<Step(const GivenArguments&)> make_step;
};

// A word that names no subcommand of its own but a group of them, whose
// actions follow it: "sandbox" for "sandbox init" and "sandbox show".
struct SubcommandGroup {
  std::string name;
  std::string description;
  std::string usage;  // what follows "vanto-ctl [OPTIONS] "
};

// In the order the help lists them.
const std::vector<Subcommand>& subcommands();
const std::vector<SubcommandGroup>& subcommand_groups();

// Nothing when no subcommand or group has that name.
const Subcommand* find_subcommand(const std::string& name);
const SubcommandGroup* find_group(const std::string& name);

// The group's actions, "init" and "show", joined with the word between the
// last two ("or", "and").
std::string group_actions(const SubcommandGroup& group, const std::string& last_joint);

}  // namespace vanto::ctl
