#include "file_format.h"

#include <cctype>
#include <string>

namespace tools {

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

std::optional<FileFormat> format_named(std::string_view name) {
  const std::string n = lower(name);
  if (n == "wav") return FileFormat::wav;
  if (n == "flac") return FileFormat::flac;
  if (n == "ogg" || n == "vorbis") return FileFormat::vorbis;
  if (n == "opus") return FileFormat::opus;
  return std::nullopt;
}

FileFormat format_of_path(std::string_view path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return FileFormat::wav;
  const std::string ext = lower(path.substr(dot + 1));
  if (ext == "flac") return FileFormat::flac;
  if (ext == "ogg" || ext == "oga") return FileFormat::vorbis;
  if (ext == "opus") return FileFormat::opus;
  return FileFormat::wav;
}

const char* format_extension(FileFormat format) {
  switch (format) {
    case FileFormat::flac: return ".flac";
    case FileFormat::vorbis: return ".ogg";
    case FileFormat::opus: return ".opus";
    default: return ".wav";
  }
}

bool format_takes_rate(FileFormat format, std::uint32_t rate) {
  if (format != FileFormat::opus) return true;
  return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

}  // namespace tools
