/*
 * Tracks two things that may belong to different processes: the attached target, and the RAM base
 * with the process instance it was set for. Each way of setting a base records that process and
 * then ends in baseSet, which counts the change and announces it. checkEmulator later compares the
 * record with the running processes and hands out a handle only if the base still belongs to the
 * same instance and can be read. Handles are shared, so the base can keep one in use after detach.
 */
#include "session/attachment_model.h"

#include "codes/poke_code.h"
#include "locate/translation.h"
#include "session/copy_probe.h"

#include <algorithm>

namespace tobimaru {

AttachmentModel::AttachmentModel(platform::ProcessApi& api) : api_(api) {}

AttachmentModel::~AttachmentModel() = default;

bool AttachmentModel::attach(platform::ProcessId pid) {
    // The old target is let go before the new one is opened, so a failed attach leaves no target.
    // The process id and instance are replaced only on success.
    detach();
    const platform::Handle handle = api_.openProcess(platform::kProcessAllAccess, false, pid);
    if (handle == 0)
        return false;
    target_ = std::make_shared<const TargetHandle>(api_, handle);
    processId_ = pid;
    processInstance_ = api_.instanceId(handle);
    const std::uint64_t end = api_.userSpaceEnd(handle);
    // The end is exclusive, hence the minus one. An end at or below the 32-bit limit, 0 included,
    // gives 0xFFFFFFFF.
    highestAddress_ =
        end > platform::kAddressSpaceEnd32 ? static_cast<WideAdrs>(end - 1) : WideAdrs{0xFFFFFFFF};
    processAttached_ = true;
    return true;
}

void AttachmentModel::detach() {
    // Only this reference is dropped. The process id and instance stay, so a base set afterwards
    // is still tied to the process attached last.
    target_.reset();
}

void AttachmentModel::setEmulator(const QString& imageName, platform::ProcessId pid) {
    // Stored before the name, so that handlers of emulatorChanged already see the new id. If the
    // name is unchanged, the id is still updated but no signal is sent.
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
    undecided_ = {};
    takeBaseProcess();
    baseSet();
}

void AttachmentModel::setBaseLocation(const RamBaseLocation& location) {
    setBaseLocation(location, target_);
}

void AttachmentModel::setBaseLocation(const RamBaseLocation& location,
                                      std::shared_ptr<const TargetHandle> target) {
    baseAddress_ = location.signatureAddress;
    undecided_ = location.undecided;
    // Starts the waiting time of settleCopies, whose first look then comes at least 50 ms after
    // the base was located.
    lastCopyLook_ = std::chrono::steady_clock::now();
    finding_ = location.finding;
    findingDetail_ = location.detail;
    // A handle other than the attached one means that the base was found in another process, so
    // the instance is read through that handle. A null target falls back to the attached process.
    if (target && target != target_) {
        basePid_ = emulatorPid_ != 0 ? emulatorPid_ : processId_;
        baseInstance_ = api_.instanceId(target->get());
        baseTarget_ = std::move(target);
    } else {
        // The order matters: takeBaseProcess resets baseTarget_, so the attached handle has to be
        // assigned after it.
        takeBaseProcess();
        baseTarget_ = target_;
    }
    baseSet();
    emit baseLocated(location);
}

std::shared_ptr<const TargetHandle> AttachmentModel::emulatorTarget() {
    // The kept handle is reused only while it still names the recorded instance; an instance of 0
    // never matches. Otherwise a new handle is opened and goes to the caller alone, leaving
    // baseTarget_ as it was.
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
    // Typing the known value again keeps how it was found and any undecided copies. Text without a
    // value does not stop here: it clears the base and counts as a change even if there was none.
    if (typed && typed == baseAddress_)
        return;
    baseAddress_ = typed;
    undecided_ = {};
    finding_ = RamFinding::Typed;
    findingDetail_.clear();
    // A base typed over one that was found stays with the process and the image it was found in.
    if (!baseTarget_)
        takeBaseProcess();
    baseSet();
}

void AttachmentModel::takeBaseProcess() {
    basePid_ = processId_;
    baseInstance_ = processInstance_;
    // A typed base takes the attached handle only when a pass first writes through it (see
    // checkEmulator), so typing holds no handle open that a closing window lets go of.
    baseTarget_.reset();
}

void AttachmentModel::clearStartupMatches() {
    matches_.clear();
    emit startupMatchesCleared();
}

void AttachmentModel::addStartupMatches(std::span<const WideAdrs> found) {
    if (found.empty())
        return;
    // The span must not point into matches_ itself, because a vector cannot insert a range of its
    // own elements.
    matches_.insert(matches_.end(), found.begin(), found.end());
    emit startupMatchesAdded(found);
}

AttachmentModel::EmulatorCheck AttachmentModel::checkEmulator() {
    if (!baseAddress_)
        return {EmulatorCheck::NoBase};
    if (emulatorName_.isEmpty())
        return {EmulatorCheck::NoName};
    const std::vector<platform::ProcessId> named = processesNamed(api_, emulatorName_);
    if (named.empty())
        return {EmulatorCheck::NotRunning};
    const auto runs = [&](platform::ProcessId pid) {
        return std::find(named.begin(), named.end(), pid) != named.end();
    };
    if (basePid_ == 0 || !runs(basePid_)) {
        // The chosen emulator has ended: follow it only to a process started since it was last
        // seen alive, never to one that ran beside it.
        for (const platform::ProcessId pid : named)
            if (std::find(otherProcesses_.begin(), otherProcesses_.end(), pid) ==
                otherProcesses_.end())
                return {EmulatorCheck::Restarted, pid};
        return {EmulatorCheck::OnlyOlder};
    }
    if (!baseTarget_ && target_ && processId_ == basePid_ && processInstance_ == baseInstance_)
        baseTarget_ = target_;
    // The same id: the same instance (not a process started later under a reused id), and the
    // same image (an emulator that executes itself anew keeps its id and start time, but the
    // handle the base was found through reads nothing in the new image).
    std::uint8_t probe = 0;
    if (!baseTarget_ || api_.instanceId(baseTarget_->get()) != baseInstance_ ||
        api_.readMemory(baseTarget_->get(), toRemote(*baseAddress_), &probe, 1) != 1) {
        // The instance is unchanged but the byte cannot be read. For a typed base the address
        // itself is reported as unreadable; for a found one, which was readable before, the
        // process counts as restarted under the same id.
        if (baseTarget_ && finding_ == RamFinding::Typed &&
            api_.instanceId(baseTarget_->get()) == baseInstance_)
            return {EmulatorCheck::BaseUnreadable};
        return {EmulatorCheck::Restarted, basePid_};
    }
    // Reached only when the base's process has just been seen alive, so the list holds what ran
    // beside it at that moment. Refreshing it on the failing paths would make a newly started
    // emulator look like an older one.
    otherProcesses_.clear();
    for (const platform::ProcessId pid : named)
        if (pid != basePid_)
            otherProcesses_.push_back(pid);
    return {EmulatorCheck::Ready, basePid_, baseTarget_};
}

AttachmentModel::CopyState AttachmentModel::settleCopies() {
    if (undecided_.empty())
        return CopyState::Known;
    const auto now = std::chrono::steady_clock::now();
    if (!baseTarget_ || now - lastCopyLook_ < std::chrono::milliseconds(50))
        return CopyState::Undecided;
    // Set before the outcome is known, so a look that decides nothing also uses up the 50 ms.
    lastCopyLook_ = now;
    const std::optional<WideAdrs> live =
        undecided_.decide(targetCopyReader(api_, baseTarget_->get()));
    if (!live)
        return CopyState::Undecided;
    // The location carries no undecided copies, so the next call returns Known. It keeps the
    // finding and its detail, and passing baseTarget_ by value keeps the handle alive while
    // setBaseLocation resets the member.
    RamBaseLocation location{*live, {}, finding_, findingDetail_, {}};
    setBaseLocation(location, baseTarget_);
    return CopyState::Decided;
}

void AttachmentModel::noteOtherProcesses() {
    otherProcesses_.clear();
    if (emulatorName_.isEmpty())
        return;
    for (const platform::ProcessId pid : processesNamed(api_, emulatorName_))
        if (pid != basePid_)
            otherProcesses_.push_back(pid);
}

void AttachmentModel::baseSet() {
    // The count and the process list are updated before the signal, so handlers see the new state.
    // Callers must have set basePid_ by now, since noteOtherProcesses leaves that process out of
    // the list.
    ++baseEpoch_;
    noteOtherProcesses();
    emit baseChanged();
}

} // namespace tobimaru
