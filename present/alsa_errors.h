// The presentation layer's name for the quieting of libasound's messages (io/alsa_errors.h).
#pragma once
#include "io/alsa_errors.h"

namespace present {
using io::AlsaErrorsSilenced;
}
