#include "stage/end_request.h"

namespace stage {

void request_end() { throw EndRequest{}; }

}  // namespace stage
