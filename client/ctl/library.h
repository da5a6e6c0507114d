// SPDX-License-Identifier: Apache-2.0
// The library as vanto-ctl uses it: loaded at run time by its file name, with
// every function and variable it needs resolved by name.
#pragma once

#include <stdexcept>
#include <string>

#include "zel_vanto_secure.h"

namespace vanto::ctl {

// The library could not be loaded, or lacks a symbol vanto-ctl needs.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Addresses inside the loaded library. The types come from the public header,
// so a change of the interface shows up here as a compile error.
struct Library {
  decltype(&::apply_value) apply_value = nullptr;
  decltype(&::get_tid) get_tid = nullptr;
  decltype(&::get_sysfs_node_index) get_sysfs_node_index = nullptr;

  decltype(&::key_code) key_code = nullptr;
  decltype(&::cpu_boost_path) cpu_boost_path = nullptr;
  decltype(&::gpu_boost_path) gpu_boost_path = nullptr;
  decltype(&::high_cpu_util_boost_path) high_cpu_util_boost_path = nullptr;
  decltype(&::low_latency_boost_path) low_latency_boost_path = nullptr;
  decltype(&::thread_pipeline_path) thread_pipeline_path = nullptr;
  decltype(&::is_apply_first_time) is_apply_first_time = nullptr;
  decltype(&::saved_val) saved_val = nullptr;
  decltype(&::stored_val) stored_val = nullptr;

  // The file the loader found, and the interface version its names carry
  // (empty when they carry none, as an unversioned stand-in's do).
  std::string file;
  std::string interface_version;
};

// Loads file (a bare file name goes through the loader's search path, this
// program's RUNPATH included) and checks that every name of the library's
// export list resolves; the error names each one that does not. The library
// stays loaded for the life of the process.
Library load_library(const std::string& file);

}  // namespace vanto::ctl
