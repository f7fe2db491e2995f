// The encoded formats in a build made without libsndfile: refused before anything is written.
#include <gtest/gtest.h>

#include <cstdio>

#include "encoded_sink.h"

namespace {

TEST(EncodedSinkAbsent, EveryEncodedFormatIsRefusedWithTheReason) {
  for (const tools::FileFormat format : {tools::FileFormat::flac, tools::FileFormat::vorbis, tools::FileFormat::opus}) {
    const auto sink = tools::make_encoded_sink(format, stdout, 44100, 2, {});
    ASSERT_NE(sink, nullptr);
    EXPECT_NE(sink->error().find("need libsndfile"), std::string::npos) << sink->error();
    const std::int16_t samples[4] = {1, 2, 3, 4};
    sink->write(samples);
    EXPECT_EQ(sink->frames(), 0u);
    EXPECT_FALSE(sink->finish());
  }
}

}  // namespace
