#include "session/attachment_model.h"

#include "locate/translation.h"

namespace tobimaru {

AttachmentModel::AttachmentModel(platform::ProcessApi& api) : api_(api) {}

AttachmentModel::~AttachmentModel() = default;

bool AttachmentModel::attach(platform::ProcessId pid) {
    detach();
    const platform::Handle handle = api_.openProcess(platform::kProcessAllAccess, false, pid);
    if (handle == 0)
        return false;
    target_ = std::make_shared<const TargetHandle>(api_, handle);
    processId_ = pid;
    const std::uint64_t end = api_.userSpaceEnd(handle);
    highestAddress_ =
        end > platform::kAddressSpaceEnd32 ? static_cast<WideAdrs>(end - 1) : WideAdrs{0xFFFFFFFF};
    processAttached_ = true;
    return true;
}

void AttachmentModel::detach() {
    target_.reset();
}

void AttachmentModel::setEmulator(const QString& imageName, platform::ProcessId pid) {
    emulatorPid_ = pid;
    setEmulatorName(imageName);
}

void AttachmentModel::setEmulatorName(const QString& imageName) {
    if (imageName == emulatorName_)
        return;
    emulatorName_ = imageName;
    emit emulatorChanged(emulatorName_);
}

std::optional<WideAdrs> AttachmentModel::ramBase() const {
    return RamBase(baseAddress_);
}

void AttachmentModel::setBaseAddress(std::optional<WideAdrs> address) {
    baseAddress_ = address;
}

void AttachmentModel::setBaseText(const QString& text) {
    baseAddress_ = BaseAddress(text).value;
}

void AttachmentModel::clearStartupMatches() {
    matches_.clear();
    emit startupMatchesCleared();
}

void AttachmentModel::addStartupMatches(std::span<const WideAdrs> found) {
    if (found.empty())
        return;
    matches_.insert(matches_.end(), found.begin(), found.end());
    emit startupMatchesAdded(found);
}

void AttachmentModel::appendFastWork(const QString& pokeText) {
    fastWork_.append(pokeText);
    emit fastWorkAppended(pokeText);
}

void AttachmentModel::clearFastWorkList() {
    fastWork_.clear();
    emit fastWorkListCleared();
}

PokeResult AttachmentModel::writeCode(const QString& pokeText) {
    return PokeCode(api_, emulatorName_, pokeText, emulatorPid_);
}

int AttachmentModel::writeFastWorkList() {
    // PokeCode runs no events, so the list cannot change during a pass.
    int written = 0;
    for (const QString& pokeText : fastWork_)
        if (writeCode(pokeText).kind == PokeResult::Written)
            ++written;
    return written;
}

} // namespace tobimaru
