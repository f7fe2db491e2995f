// What sndhplay plays, and in which order: the files named on its command line, each folder
// replaced by the tunes inside it, and the subtunes of each file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct PlayList {
  std::vector<std::string> files;
  std::vector<std::string> problems;  // one line per name that gave no file ("x: no such file")
};

// Names in the order given; a folder gives its .sndh files (any case of the extension), found
// at any depth, sorted by path. A name that is neither a folder nor an existing file is kept,
// so that reading it says why it cannot be played, in its turn.
PlayList make_play_list(const std::vector<std::string>& names);

// The files in a random order; `seed` makes it repeatable.
void shuffle_play_list(PlayList& list, std::uint64_t seed);

// One subtune of one file of the list; subsong 0 is the file's first in the order.
struct PlayItem {
  int file = 0;
  int subsong = 0;
  bool operator==(const PlayItem&) const = default;
};

// The order of play: every file in turn, each from its default subtune onwards and around to
// the one before it — or, when one subtune was asked for, only that one of each file.
class PlayOrder {
 public:
  PlayOrder(int files, int only_subsong) : files_(files), only_(only_subsong) {}

  // The subtune that a file's subsong 0 means.
  int first_subsong(int default_subsong) const { return only_ != 0 ? only_ : default_subsong; }
  // What comes after `at`, given its file's subtune count and default (count 0: the file could
  // not be read); nothing after the last subtune of the last file.
  std::optional<PlayItem> after(PlayItem at, int count, int default_subsong) const;
  // The neighbouring file's first subtune, around the ends of the list (step +1 or -1).
  PlayItem other_file(PlayItem at, int step) const;
  int files() const { return files_; }

 private:
  int files_;
  int only_;
};

}  // namespace tools
