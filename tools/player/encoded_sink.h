// FLAC, Ogg Vorbis and Ogg Opus output: through libsndfile where the build has it
// (encoded_sink_sndfile.cpp), else a sink that says what is missing (encoded_sink_absent.cpp).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "file_format.h"
#include "sample_sink.h"

namespace tools {

// A sink for any format but WAV, writing to `out` (not owned).
std::unique_ptr<SampleSink> make_encoded_sink(FileFormat format, std::FILE* out, std::uint32_t rate, int channels,
                                              const SinkTags& tags);

}  // namespace tools
