/*
 * Turns names into a flat list of files and works out what follows each item. Folders are searched
 * while the list is made; from then on a file is an index into it. PlayOrder remembers no
 * position: the caller passes in the current item and gets the next one back.
 */
#include "play_list.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

namespace tools {

namespace {

namespace fs = std::filesystem;

bool is_tune_name(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".sndh";
}

// The tunes under `folder`, sorted; unreadable subfolders are passed over, not fatal.
std::vector<std::string> tunes_in(const fs::path& folder, std::error_code& error) {
  std::vector<std::string> found;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Kept apart from `error`, so an entry that cannot be examined is skipped without ending the
    // walk.
    std::error_code ignored;
    if (it->is_regular_file(ignored) && is_tune_name(it->path())) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

PlayList make_play_list(const std::vector<std::string>& names) {
  PlayList list;
  for (const std::string& name : names) {
    std::error_code error;
    if (name == "-" || !fs::is_directory(name, error)) {
      list.files.push_back(name);
      continue;
    }
    const std::vector<std::string> found = tunes_in(name, error);
    if (error)
      list.problems.push_back(name + ": " + error.message());
    else if (found.empty())
      list.problems.push_back(name + ": no .sndh files in this folder");
    // Runs after an error too: tunes found before the walk broke off stay in the list.
    list.files.insert(list.files.end(), found.begin(), found.end());
  }
  return list;
}

void shuffle_play_list(PlayList& list, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::shuffle(list.files.begin(), list.files.end(), random);
}

std::optional<PlayItem> PlayOrder::after(PlayItem at, int count, int default_subsong) const {
  if (only_ == 0 && count > 0) {
    // Around to the one before the default (which the header reader keeps within the count).
    const int next = at.subsong % count + 1;
    // With 3 subtunes and default 2 the order is 2, 3, 1: 3 % 3 + 1 gives 1, then 1 % 3 + 1 gives
    // the default, so the next file follows.
    if (next != default_subsong && next != at.subsong) return PlayItem{at.file, next};
  }
  if (at.file + 1 < files_) return PlayItem{at.file + 1, 0};
  return std::nullopt;
}

PlayItem PlayOrder::other_file(PlayItem at, int step) const {
  // In C++ % keeps the sign: from file 0 of 5, step -1 gives -1, and adding 5 makes it 4. files_
  // must not be 0.
  return PlayItem{((at.file + step) % files_ + files_) % files_, 0};
}

}  // namespace tools
