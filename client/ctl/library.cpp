// SPDX-License-Identifier: Apache-2.0
#include "library.h"

#include <dlfcn.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "escaped_text.h"
#include "library_symbols.h"

#ifndef VANTO_INTERFACE_VERSION
#error "VANTO_INTERFACE_VERSION must name the version node of the export list"
#endif

namespace vanto::ctl {
namespace {

using Addresses = std::array<void*, library_symbols.size()>;

// The place of name in the export list, or the list's size when it lacks it.
constexpr std::size_t symbol_index(std::string_view name) {
  for (std::size_t i = 0; i < library_symbols.size(); ++i) {
    if (library_symbols.at(i) == name) {
      return i;
    }
  }
  return library_symbols.size();
}

// Pointer is deduced from the member passed as target, so the cast takes the type Library declares
// for it. The index is a template argument so that the check below can run at compile time.
template <std::size_t index, typename Pointer>
void bind(Pointer& target, const Addresses& addresses) {
  // With a list of 12 names, symbol_index gives 12 for a name that is not in it, and 12 < 12 stops
  // the build.
  static_assert(index < library_symbols.size(),
                "vanto-ctl uses a name the library does not export");
  target =
      reinterpret_cast<Pointer>(addresses.at(index));  // NOLINT: dlsym hands out untyped addresses
}

std::string missing_symbols_message(const std::string& file,
                                    const std::vector<std::string_view>& missing) {
  std::string message =
      shown_word(file) + " lacks " + (missing.size() == 1 ? "symbol " : "symbols ");
  for (std::size_t i = 0; i < missing.size(); ++i) {
    message += (i == 0 ? "" : ", ");
    message += missing[i];
  }
  return message + ": not a zel-vanto-secure library, or one too old for this vanto-ctl";
}

}  // namespace

// Leaves by LibraryError unless the file loads and the whole export list resolves. On success the
// handle is kept open on purpose: the pointers in the returned Library would dangle after a
// dlclose.
Library load_library(const std::string& file) {
  // RTLD_NOW resolves the library's own undefined functions here, so an unmet one is reported as a
  // load failure rather than ending the process at a later call.
  void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* const reason = dlerror();  // NOLINT(concurrency-mt-unsafe): one thread
    // The loader's text names the file as given, so it is escaped too.
    throw LibraryError("cannot load " + shown_word(file) + ": " +
                       shown_word(reason != nullptr ? reason : "unknown error"));
  }

  Addresses addresses{};
  std::vector<std::string_view> missing;
  // The loop goes on after a failed lookup, so that one error can name all the missing symbols.
  for (std::size_t i = 0; i < library_symbols.size(); ++i) {
    addresses.at(i) = dlsym(handle, std::string(library_symbols.at(i)).c_str());
    if (addresses.at(i) == nullptr) {
      missing.push_back(library_symbols.at(i));
    }
  }
  if (!missing.empty()) {
    const std::string message = missing_symbols_message(file, missing);
    dlclose(handle);
    throw LibraryError(message);
  }

  Library library;
  // Each member is bound to the library's symbol of its own name.
#define VANTO_BIND(name) bind<symbol_index(#name)>(library.name, addresses)
  VANTO_BIND(apply_value);
  VANTO_BIND(get_tid);
  VANTO_BIND(get_sysfs_node_index);
  VANTO_BIND(key_code);
  VANTO_BIND(cpu_boost_path);
  VANTO_BIND(gpu_boost_path);
  VANTO_BIND(high_cpu_util_boost_path);
  VANTO_BIND(low_latency_boost_path);
  VANTO_BIND(thread_pipeline_path);
  VANTO_BIND(is_apply_first_time);
  VANTO_BIND(saved_val);
  VANTO_BIND(stored_val);
#undef VANTO_BIND
  // The loader may have searched for a bare file name, so the path is asked for by an address
  // inside the library. The name as given is the fallback.
  Dl_info info{};
  library.file = dladdr(addresses.front(), &info) != 0 && info.dli_fname != nullptr
                     ? std::string(info.dli_fname)
                     : file;
  // The version is recorded only when the versioned lookup reaches the same address as the plain
  // one; otherwise it stays empty.
  if (dlvsym(handle, std::string(library_symbols.front()).c_str(), VANTO_INTERFACE_VERSION) ==
      addresses.front()) {
    library.interface_version = VANTO_INTERFACE_VERSION;
  }
  return library;
}

}  // namespace vanto::ctl
