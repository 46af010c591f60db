#pragma once
// The dump window's target: the attachment model's open process, read and written through its
// handle, with write failures shown through the prompter, and the model's RAM base for the
// console-offset column. Everything the dump knows of the attachment passes through here.

#include "process/prompter.h"
#include "session/attachment_model.h"
#include "viewer/dump_target.h"

namespace tobimaru::ui {

class ModelDumpTarget : public viewer::DumpTarget {
public:
    /// Reads `model` afresh on each call: the handle and the attachment change while the window
    /// lives (the picker replaces them).
    ModelDumpTarget(AttachmentModel& model, Prompter& prompter)
        : model_(model), prompter_(prompter) {}

    bool attached() const override;
    /// Throws std::invalid_argument when the spans differ in size.
    void read(WideAdrs address, std::span<std::uint8_t> data,
              std::span<std::uint8_t> unreadable) override;
    bool writeByte(WideAdrs address, std::uint8_t value) override;
    std::optional<WideAdrs> ramBase() const override;
    WideAdrs addressSpace() const override;

private:
    AttachmentModel& model_;
    Prompter& prompter_;
};

} // namespace tobimaru::ui
