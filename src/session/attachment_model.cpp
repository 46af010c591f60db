#include "session/attachment_model.h"

#include "codes/poke_text.h"
#include "locate/translation.h"

#include <QDateTime>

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
    processInstance_ = api_.instanceId(handle);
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
    ++baseEpoch_;
    baseAddress_ = address;
    takeBaseProcess();
}

void AttachmentModel::setBaseLocation(const RamBaseLocation& location) {
    setBaseLocation(location, target_);
}

void AttachmentModel::setBaseLocation(const RamBaseLocation& location,
                                      std::shared_ptr<const TargetHandle> target) {
    ++baseEpoch_;
    baseAddress_ = location.signatureAddress;
    finding_ = location.finding;
    findingDetail_ = location.detail;
    if (target && target != target_) {
        basePid_ = emulatorPid_ != 0 ? emulatorPid_ : processId_;
        baseInstance_ = api_.instanceId(target->get());
        baseTarget_ = std::move(target);
    } else {
        takeBaseProcess();
    }
    emit baseLocated(location);
}

std::shared_ptr<const TargetHandle> AttachmentModel::emulatorTarget() {
    if (baseTarget_ && baseInstance_ != 0 && api_.instanceId(baseTarget_->get()) == baseInstance_)
        return baseTarget_;
    const platform::ProcessId pid = emulatorPid_ != 0 ? emulatorPid_ : basePid_;
    if (pid == 0)
        return nullptr;
    const platform::Handle handle = api_.openProcess(platform::kProcessAllAccess, false, pid);
    if (handle == 0)
        return nullptr;
    return std::make_shared<const TargetHandle>(api_, handle);
}

void AttachmentModel::setBaseText(const QString& text) {
    const std::optional<WideAdrs> typed = BaseAddress(text).value;
    if (typed && typed == baseAddress_)
        return;
    ++baseEpoch_;
    baseAddress_ = typed;
    finding_ = RamFinding::Typed;
    findingDetail_.clear();
    takeBaseProcess();
}

void AttachmentModel::takeBaseProcess() {
    basePid_ = processId_;
    baseInstance_ = processInstance_;
    baseTarget_ = target_;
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

PokeResult AttachmentModel::writeCode(const QString& pokeText,
                                      std::optional<std::uint64_t> madeAtEpoch) {
    const auto poke = parsePokeText(pokeText);
    if (!poke)
        return {PokeResult::FormatError, 0};
    if (relocating_ || (madeAtEpoch && *madeAtEpoch != baseEpoch_))
        return {PokeResult::NoProcess, 0};
    const auto found = FindProcessByName(api_, emulatorName_, emulatorPid_);
    if (!found)
        return {PokeResult::NoProcess, 0};
    if (basePid_ != 0 && *found != basePid_) {
        // The emulator was restarted: the text's addresses were made from the RAM of a process
        // that has ended. They are never written into the new one.
        relocate(*found);
        return {PokeResult::NoProcess, 0};
    }
    const platform::Handle handle = api_.openProcess(platform::kProcessAllAccess, false, *found);
    if (handle == 0)
        return {PokeResult::NoProcess, 0};
    if (baseInstance_ != 0 && api_.instanceId(handle) != baseInstance_) {
        // The id is the base's but the process is not: it ended and a new one took its id (an
        // emulator restarted under the same name). Written only once its RAM is found again.
        api_.closeHandle(handle);
        relocate(*found);
        return {PokeResult::NoProcess, 0};
    }
    // Through the handle whose instance was checked, so no process started meanwhile is written.
    return writePoke(api_, *poke, handle);
}

void AttachmentModel::relocate(platform::ProcessId pid) {
    if (!relocator_)
        return;
    // A search of a whole process takes a while: one that found nothing is not run again for
    // the same process more than once a second.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (pid == lastRelocationPid_ && now - lastRelocationMs_ < 1000)
        return;
    lastRelocationPid_ = pid;
    lastRelocationMs_ = now;
    relocating_ = true;
    const auto before = ramBase();
    const bool found = relocator_(pid);
    relocating_ = false;
    if (found && before && ramBase())
        rebaseFastWork(*ramBase() - *before);
    if (found)
        lastRelocationPid_ = 0;
}

void AttachmentModel::rebaseFastWork(WideAdrs delta) {
    if (delta == 0)
        return;
    for (QString& text : fastWork_) {
        auto poke = parsePokeText(text);
        if (!poke)
            continue;
        poke->start += delta;
        poke->last += delta;
        text = formatPokeText(*poke);
    }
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
