// SPDX-License-Identifier: Apache-2.0
#include "loaded_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "escaped_text.h"
#include "library_symbols.h"

#ifndef VANTO_INTERFACE_VERSION
#error "VANTO_INTERFACE_VERSION must name the version node of the export list"
#endif

namespace vanto {
namespace {

using Addresses = std::array<void*, library_symbols.size()>;

// The place of name in the export list, or the list's size when it lacks it.
constexpr std::size_t symbol_index(std::string_view name) {
  return static_cast<std::size_t>(std::ranges::find(library_symbols, name) -
                                  library_symbols.begin());
}

template <std::size_t index, typename Pointer>
void bind(Pointer& target, const Addresses& addresses) {
  static_assert(index < library_symbols.size(), "a name used here is not one the library exports");
  target =
      reinterpret_cast<Pointer>(addresses.at(index));  // NOLINT: dlsym hands out untyped addresses
}

// Where the export list holds each node kind's path variable.
constexpr auto path_symbol_indexes = [] {
  std::array<std::size_t, rules::node_kinds.size()> indexes{};
  for (std::size_t kind = 0; kind < indexes.size(); ++kind) {
    indexes.at(kind) = symbol_index(rules::node_kinds.at(kind).path_variable);
  }
  return indexes;
}();
static_assert(std::ranges::none_of(path_symbol_indexes,
                                   [](std::size_t index) {
                                     return index == library_symbols.size();
                                   }),
              "the node table names a path variable the library does not export");

}  // namespace

const char** Library::path_variable(rules::NodeIndex index, int cpu) const {
  for (std::size_t kind = 0; kind < rules::node_kinds.size(); ++kind) {
    if (rules::node_kinds.at(kind).index != index) {
      continue;
    }
    if (!rules::node_kinds.at(kind).per_cpu) {
      return path_variables.at(kind);
    }
    if (cpu < 0 || cpu >= ZEL_VANTO_SECURE_CPU_COUNT) {
      return nullptr;
    }
    return &std::span(path_variables.at(kind),
                      ZEL_VANTO_SECURE_CPU_COUNT)[static_cast<std::size_t>(cpu)];
  }
  return nullptr;
}

Library load_library(const std::string& file) {
  void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* const reason = dlerror();  // NOLINT(concurrency-mt-unsafe): one thread
    // The loader's text names the file as given, so it is escaped too.
    throw std::runtime_error("cannot load " + shown_word(file) + ": " +
                             shown_word(reason != nullptr ? reason : "unknown error"));
  }

  Addresses addresses{};
  std::string missing;  // "apply_value, get_tid"
  std::size_t missing_count = 0;
  for (std::size_t i = 0; i < library_symbols.size(); ++i) {
    addresses.at(i) = dlsym(handle, std::string(library_symbols.at(i)).c_str());
    if (addresses.at(i) == nullptr) {
      missing.append(missing_count++ == 0 ? "" : ", ").append(library_symbols.at(i));
    }
  }
  if (missing_count > 0) {
    dlclose(handle);
    throw std::runtime_error(shown_word(file) + " lacks " +
                             (missing_count == 1 ? "symbol " : "symbols ") + missing +
                             ": not a zel-vanto-secure library, or one too old for this program");
  }

  Library library;
  // Each member is bound to the library's symbol of its own name.
#define VANTO_BIND(name) bind<symbol_index(#name)>(library.name, addresses)
  VANTO_BIND(apply_value);
  VANTO_BIND(get_tid);
  VANTO_BIND(get_sysfs_node_index);
  VANTO_BIND(key_code);
  VANTO_BIND(is_apply_first_time);
  VANTO_BIND(saved_val);
  VANTO_BIND(stored_val);
#undef VANTO_BIND
  for (std::size_t kind = 0; kind < rules::node_kinds.size(); ++kind) {
    library.path_variables.at(kind) =
        static_cast<const char**>(addresses.at(path_symbol_indexes.at(kind)));
  }
  Dl_info info{};
  library.file = dladdr(addresses.front(), &info) != 0 && info.dli_fname != nullptr
                     ? std::string(info.dli_fname)
                     : file;
  if (dlvsym(handle, std::string(library_symbols.front()).c_str(), VANTO_INTERFACE_VERSION) ==
      addresses.front()) {
    library.interface_version = VANTO_INTERFACE_VERSION;
  }
  return library;
}

std::vector<LibraryNode> library_nodes(const Library& library) {
  std::vector<LibraryNode> nodes;
  nodes.reserve(rules::node_files.size());
  for (const rules::NodeFile& file : rules::node_files) {
    const char** const variable = library.path_variable(file.kind.index, file.cpu.value_or(0));
    nodes.push_back(LibraryNode{file.kind.index, *variable != nullptr ? *variable : "", variable});
  }
  return nodes;
}

std::string path_under(const std::string& root, const std::string& own_path) {
  std::string path = root;
  while (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  if (own_path.empty() || own_path.front() != '/') {
    path += '/';
  }
  return path + own_path;
}

std::vector<std::string> redirect_nodes(const std::vector<LibraryNode>& nodes,
                                        const std::string& root) {
  std::vector<std::string> paths;
  paths.reserve(nodes.size());
  for (const LibraryNode& node : nodes) {
    paths.push_back(path_under(root, node.own_path));
  }
  // Only once every path is in place: a string moves while the vector grows.
  for (std::size_t at = 0; at < nodes.size(); ++at) {
    *nodes[at].variable = paths[at].c_str();
  }
  return paths;
}

}  // namespace vanto
