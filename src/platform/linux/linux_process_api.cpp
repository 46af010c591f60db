#include "platform/process_api.h"

namespace platform {
std::unique_ptr<ProcessApi> createNativeProcessApi() { return nullptr; }
} // namespace platform
