// The version the tools report: the project's, set by the build.
#pragma once
#include <string>
#include <string_view>

namespace tools {

#ifndef DEMO_VERSION
#error "the build defines DEMO_VERSION"
#endif
inline constexpr std::string_view version = DEMO_VERSION;

// --version's line, e.g. "sndh2wav 1.0.0".
inline std::string version_line(std::string_view tool) { return std::string(tool) + " " + std::string(version) + "\n"; }

}  // namespace tools
