// The sound file formats sndh2wav writes, and how a name or an option picks one.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tools {

enum class FileFormat { wav, flac, vorbis, opus };

// "wav", "flac", "ogg" (Vorbis) or "opus"; nullopt for anything else.
std::optional<FileFormat> format_named(std::string_view name);
// By OUT's extension (.flac, .ogg or .oga, .opus; anything else, "-" included, is WAV).
FileFormat format_of_path(std::string_view path);
// The extension a numbered file of that format gets, with its dot.
const char* format_extension(FileFormat format);
// Opus takes only a few rates; the others take any the tools render.
bool format_takes_rate(FileFormat format, std::uint32_t rate);

}  // namespace tools
