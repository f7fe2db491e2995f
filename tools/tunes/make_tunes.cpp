// Builds the program's two tunes from their sources: assembles each SNDH file with the 68000
// assembler, pads it to its catalogue size and packs it with our ICE! packer to its catalogue
// size, exactly.
//
// usage: make_tunes --as AS --objcopy OBJCOPY --source DIR (--out DIR | --check DIR)
// --out writes chooser_tune.ice and menu_tune.ice; --check compares them with the files in DIR
// and exits 77 (skipped) when the assembler is not installed.
//
// Reaching both sizes: the assembled file is followed by a padding area up to the unpacked
// size. Its first k bytes come from a fixed pseudo-random stream (they pack to about one byte
// each), the rest are zeros (they pack to almost nothing), so the packed size grows with k.
// The generator looks for the k that gives the packed size exactly; should the packer step over
// it, the next stream (seed + 1) is tried. Same sources, same assembler: same bytes.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ice_pack.h"
#include "player/ice.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TuneRecipe {
  const char* name;  // source <name>.s, output <name>.ice
  std::uint32_t unpacked_bytes;
  std::uint32_t packed_bytes;
};

constexpr std::array<TuneRecipe, 2> tunes = {{
    {"chooser_tune", 9298, 6192},
    {"menu_tune", 9092, 2334},
}};

constexpr std::uint32_t first_seed = 0x7E1C0DE5;
constexpr int seeds_tried = 32;
constexpr int exit_skipped = 77;

struct Tools {
  std::string as;
  std::string objcopy;
  fs::path source;
};

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Runs a program with its arguments (no shell) and reports whether it exited with 0.
bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder of its own under the system's temporary folder, removed again when done.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "make_tunes.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<std::vector<std::uint8_t>> assemble(const Tools& tools, const TuneRecipe& tune, const fs::path& work) {
  const fs::path object = work / (std::string(tune.name) + ".o");
  const fs::path binary = work / (std::string(tune.name) + ".bin");
  const fs::path source = tools.source / (std::string(tune.name) + ".s");
  if (!run({tools.as, "-m68000", "-I", tools.source.string(), "-o", object.string(), source.string()})) {
    std::fprintf(stderr, "make_tunes: assembling %s failed\n", source.c_str());
    return std::nullopt;
  }
  if (!run({tools.objcopy, "-O", "binary", object.string(), binary.string()})) {
    std::fprintf(stderr, "make_tunes: objcopy of %s failed\n", object.c_str());
    return std::nullopt;
  }
  return read_file(binary);
}

// The unpacked file: the assembled bytes, `random_bytes` from the seeded stream, then zeros.
std::vector<std::uint8_t> padded(std::span<const std::uint8_t> code, std::uint32_t size, std::uint32_t random_bytes,
                                 std::uint32_t seed) {
  std::vector<std::uint8_t> out(code.begin(), code.end());
  out.resize(size, 0);
  std::uint32_t x = seed;
  for (std::uint32_t i = 0; i < random_bytes; ++i) {
    x ^= x << 13;  // xorshift32
    x ^= x >> 17;
    x ^= x << 5;
    out[code.size() + i] = std::uint8_t(x >> 24);
  }
  return out;
}

size_t packed_size(const std::vector<std::uint8_t>& data) {
  const auto packed = player::ice_pack(data);
  return packed ? packed.value->size() : SIZE_MAX;
}

// The packed block of exactly the catalogue sizes, or nothing when the padding cannot reach it.
std::optional<std::vector<std::uint8_t>> pack_to_size(std::span<const std::uint8_t> code, const TuneRecipe& tune) {
  if (code.size() > tune.unpacked_bytes) {
    std::fprintf(stderr, "make_tunes: %s assembles to %zu bytes, more than %u\n", tune.name, code.size(),
                 tune.unpacked_bytes);
    return std::nullopt;
  }
  const std::uint32_t room = tune.unpacked_bytes - std::uint32_t(code.size());
  for (int s = 0; s < seeds_tried; ++s) {
    const std::uint32_t seed = first_seed + std::uint32_t(s);
    auto size_with = [&](std::uint32_t k) { return packed_size(padded(code, tune.unpacked_bytes, k, seed)); };
    if (size_with(0) > tune.packed_bytes || size_with(room) < tune.packed_bytes) {
      std::fprintf(stderr, "make_tunes: %s cannot pack to %u bytes (%zu..%zu)\n", tune.name, tune.packed_bytes,
                   size_with(0), size_with(room));
      return std::nullopt;
    }
    // The size grows with k but not strictly: find the first k that reaches the target, then
    // look a little further in case it was stepped over there.
    std::uint32_t lo = 0;
    std::uint32_t hi = room;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (size_with(mid) < tune.packed_bytes) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (std::uint32_t k = lo >= 8 ? lo - 8 : 0; k <= room && k < lo + 64; ++k) {
      if (size_with(k) != tune.packed_bytes) continue;
      const std::vector<std::uint8_t> unpacked = padded(code, tune.unpacked_bytes, k, seed);
      auto packed = player::ice_pack(unpacked);
      const auto check = player::ice_unpack(*packed.value);
      if (!check || check.value != unpacked) {
        std::fprintf(stderr, "make_tunes: %s does not unpack to what was packed\n", tune.name);
        return std::nullopt;
      }
      std::printf("%s: %zu bytes of code and data, %u random and %u zero bytes of padding (seed %08x): %u -> %u\n",
                  tune.name, code.size(), k, room - k, seed, tune.unpacked_bytes, tune.packed_bytes);
      return std::move(*packed.value);
    }
  }
  std::fprintf(stderr, "make_tunes: no padding packs %s to exactly %u bytes\n", tune.name, tune.packed_bytes);
  return std::nullopt;
}

int usage() {
  std::fprintf(stderr, "usage: make_tunes --as AS --objcopy OBJCOPY --source DIR (--out DIR | --check DIR)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Tools tools;
  fs::path out;
  fs::path check;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--as") {
      tools.as = value;
    } else if (flag == "--objcopy") {
      tools.objcopy = value;
    } else if (flag == "--source") {
      tools.source = value;
    } else if (flag == "--out") {
      out = value;
    } else if (flag == "--check") {
      check = value;
    } else {
      return usage();
    }
  }
  if (argc % 2 == 0 || tools.source.empty() || out.empty() == check.empty()) return usage();

  const bool installed = access(tools.as.c_str(), X_OK) == 0 && access(tools.objcopy.c_str(), X_OK) == 0;
  if (!installed) {
    std::fprintf(stderr, "make_tunes: the 68000 assembler is not installed (binutils-m68k-linux-gnu)\n");
    return check.empty() ? 1 : exit_skipped;
  }
  const WorkFolder work;
  if (work.path().empty()) {
    std::fprintf(stderr, "make_tunes: cannot make a work folder\n");
    return 1;
  }

  int status = 0;
  for (const TuneRecipe& tune : tunes) {
    const auto code = assemble(tools, tune, work.path());
    if (!code) return 1;
    const auto packed = pack_to_size(*code, tune);
    if (!packed) return 1;
    const std::string file = std::string(tune.name) + ".ice";
    if (!out.empty()) {
      std::error_code ignored;
      fs::create_directories(out, ignored);
      if (!write_file(out / file, *packed)) {
        std::fprintf(stderr, "make_tunes: cannot write %s\n", (out / file).c_str());
        return 1;
      }
    } else {
      const auto committed = read_file(check / file);
      if (!committed || *committed != *packed) {
        std::fprintf(stderr, "make_tunes: %s is not what the sources make today\n", (check / file).c_str());
        status = 1;
      }
    }
  }
  return status;
}
