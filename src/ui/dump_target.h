#pragma once
// The dump window's target: the process the shared state has attached, read and written through
// its handle, with write failures shown through the prompter and the RAM base read from the main
// window's base field. Everything the dump knows of the attachment passes through here.

#include "process/app_state.h"
#include "viewer/dump_target.h"

namespace tobimaru::ui {

class AppStateDumpTarget : public viewer::DumpTarget {
public:
    /// Reads `state` afresh on each call: the handle and the attachment change while the window
    /// lives (the picker replaces them).
    explicit AppStateDumpTarget(AppState& state) : state_(state) {}

    bool attached() const override;
    /// Throws std::invalid_argument when the spans differ in size.
    void read(WideAdrs address, std::span<std::uint8_t> data,
              std::span<std::uint8_t> unreadable) override;
    bool writeByte(WideAdrs address, std::uint8_t value) override;
    std::optional<WideAdrs> ramBase() const override;

private:
    AppState& state_;
};

} // namespace tobimaru::ui
