/*
 * Adapts the dump's span-based interface to the process memory functions, checking sizes before
 * the spans are reduced to bare pointers and one 32-bit count.
 */
#include "ui/dump_target.h"

#include "process/memory.h"

#include <limits>
#include <stdexcept>

namespace tobimaru::ui {

bool ModelDumpTarget::attached() const {
    return model_.ProcessAttached();
}

void ModelDumpTarget::read(WideAdrs address, std::span<std::uint8_t> data,
                           std::span<std::uint8_t> unreadable) {
    // ReadMemFill gets a single count for both buffers, so a shorter flag span could be overrun.
    if (data.size() != unreadable.size())
        throw std::invalid_argument("dump read: data and flags differ in size");
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("dump read: more bytes than one read takes");
    ReadMemFill(model_.api(), model_.TargetProcess(), address,
                static_cast<std::int32_t>(data.size()), data.data(), unreadable.data());
}

bool ModelDumpTarget::writeByte(WideAdrs address, std::uint8_t value) {
    return WriteMemByte(model_.api(), model_.TargetProcess(), address, value, prompter_);
}

std::optional<WideAdrs> ModelDumpTarget::ramBase() const {
    return model_.ramBase();
}

WideAdrs ModelDumpTarget::addressSpace() const {
    // One past the highest address, as an exclusive end: 7FFFFFFF gives 80000000.
    return model_.highestAddress() + 1;
}

} // namespace tobimaru::ui
