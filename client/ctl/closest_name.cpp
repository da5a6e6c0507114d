// SPDX-License-Identifier: Apache-2.0
#include "closest_name.h"

#include <algorithm>
#include <cstddef>

namespace vanto::ctl {
namespace {

// Optimal string alignment distance: Levenshtein's, with a swap of two
// neighbouring letters counted as one edit ("chekc").
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] holds the distance between the first i letters of a and the first j of b. Row and
  // column 0 stand for the empty prefix, so an empty word needs no case of its own.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // For "chekc" against "check", i = j = 5 finds the last two letters crossed and takes
      // d[3][3] + 1 = 1, where two substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> closest_name(const std::string& word,
                                        const std::vector<std::string>& names) {
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  for (const std::string& name : names) {
    // Integer division: a name of 4 letters allows 1 edit, one of 6 allows 2, and one of 9 or more
    // allows 3.
    const std::size_t allowed = std::clamp<std::size_t>(name.size() / 3, 1, 3);
    const std::size_t distance = edit_distance(word, name);
    // best_distance means nothing until best is set, hence the test of best first.
    if (distance <= allowed && (!best || distance < best_distance)) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace vanto::ctl
