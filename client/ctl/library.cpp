// SPDX-License-Identifier: Apache-2.0
#include "library.h"

#include <dlfcn.h>

#include <string_view>
#include <vector>

namespace vanto::ctl {
namespace {

// Resolves symbols one by one and remembers every name that is missing, so
// that one error can list them all.
class SymbolResolver {
 public:
  explicit SymbolResolver(void* handle) : handle_(handle) {}

  template <typename Pointer>
  void resolve(Pointer& target, const char* name) {
    void* const address = dlsym(handle_, name);
    if (address == nullptr) {
      missing_.emplace_back(name);
      return;
    }
    target = reinterpret_cast<Pointer>(address);  // NOLINT: dlsym hands out untyped addresses
  }

  [[nodiscard]] const std::vector<std::string_view>& missing() const { return missing_; }

 private:
  void* handle_;
  std::vector<std::string_view> missing_;
};

std::string missing_symbols_message(const std::string& file,
                                    const std::vector<std::string_view>& missing) {
  std::string message = file + " lacks " + (missing.size() == 1 ? "symbol " : "symbols ");
  for (std::size_t i = 0; i < missing.size(); ++i) {
    message += (i == 0 ? "" : ", ");
    message += missing[i];
  }
  return message + ": not a zel-vanto-secure library, or one too old for this vanto-ctl";
}

}  // namespace

Library load_library(const std::string& file) {
  void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* const reason = dlerror();  // NOLINT(concurrency-mt-unsafe): one thread
    throw LibraryError("cannot load " + file + ": " +
                       (reason != nullptr ? reason : "unknown error"));
  }

  Library library;
  SymbolResolver symbols(handle);
  symbols.resolve(library.apply_value, "apply_value");
  symbols.resolve(library.get_tid, "get_tid");
  symbols.resolve(library.get_sysfs_node_index, "get_sysfs_node_index");
  symbols.resolve(library.key_code, "key_code");
  symbols.resolve(library.cpu_boost_path, "cpu_boost_path");
  symbols.resolve(library.gpu_boost_path, "gpu_boost_path");
  symbols.resolve(library.high_cpu_util_boost_path, "high_cpu_util_boost_path");
  symbols.resolve(library.low_latency_boost_path, "low_latency_boost_path");
  symbols.resolve(library.thread_pipeline_path, "thread_pipeline_path");
  symbols.resolve(library.is_apply_first_time, "is_apply_first_time");
  symbols.resolve(library.saved_val, "saved_val");
  if (!symbols.missing().empty()) {
    const std::string message = missing_symbols_message(file, symbols.missing());
    dlclose(handle);
    throw LibraryError(message);
  }
  return library;
}

}  // namespace vanto::ctl
