#include "ui/dump_target.h"

#include "locate/translation.h"
#include "process/memory.h"

#include <limits>
#include <stdexcept>

namespace tobimaru::ui {

bool AppStateDumpTarget::attached() const {
    return state_.ProcessAttached;
}

void AppStateDumpTarget::read(WideAdrs address, std::span<std::uint8_t> data,
                              std::span<std::uint8_t> unreadable) {
    if (data.size() != unreadable.size())
        throw std::invalid_argument("dump read: data and flags differ in size");
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("dump read: more bytes than one read takes");
    ReadMemFill(state_.api, state_.TargetProcess, address, static_cast<std::int32_t>(data.size()),
                data.data(), unreadable.data());
}

bool AppStateDumpTarget::writeByte(WideAdrs address, std::uint8_t value) {
    return WriteMemByte(state_.api, state_.TargetProcess, address, value, state_.prompter);
}

std::optional<WideAdrs> AppStateDumpTarget::ramBase() const {
    return RamBase(state_);
}

} // namespace tobimaru::ui
