// SPDX-License-Identifier: Apache-2.0
// vanto_kit_generate SETTINGS OUTPUT_DIRECTORY
// Writes the device kit's generated files for the settings of one device (a
// file read by scripts/generate_config.sh, the reader of every settings file),
// from the nodes of the library this program is linked with:
//   OUTPUT_DIRECTORY/nodes.tsv                      the machine-readable node table
//   OUTPUT_DIRECTORY/sepolicy/genfs_contexts        the nodes' labels
//   OUTPUT_DIRECTORY/init/vanto-nodes.rc            the init fragment
//   OUTPUT_DIRECTORY/init/ueventd.vanto-nodes.rc    lines for ueventd.rc
//   OUTPUT_DIRECTORY/init/vanto-boostd.rc           the boost service's entry
//   OUTPUT_DIRECTORY/sepolicy/file_contexts         the boost service's labels
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "kit_error.h"
#include "kit_files.h"
#include "kit_nodes.h"
#include "kit_settings.h"
#include "library_nodes.h"

namespace {

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file.flush()) {
    throw vanto::kit::KitError("cannot write ", path.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() != 3) {
    std::cerr << "usage: vanto_kit_generate SETTINGS OUTPUT_DIRECTORY\n";
    return 2;
  }
  try {
    using namespace vanto::kit;
    const KitSettings settings = read_settings(arguments[1]);
    const std::vector<KitNode> nodes = kit_nodes(library_nodes(), settings);
    const std::filesystem::path output(arguments[2]);
    write_file(output / "nodes.tsv", node_table_text(nodes));
    write_file(output / "sepolicy" / "genfs_contexts", genfs_contexts_text(nodes));
    write_file(output / "init" / "vanto-nodes.rc", init_fragment_text(nodes));
    write_file(output / "init" / "ueventd.vanto-nodes.rc", ueventd_lines_text(nodes));
    write_file(output / "init" / "vanto-boostd.rc", service_init_text(settings));
    write_file(output / "sepolicy" / "file_contexts", file_contexts_text());
  } catch (const vanto::kit::SettingsError& error) {
    // FILE:LINE: reason, as the settings reader says it.
    std::cerr << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "vanto_kit_generate: " << arguments[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
