#pragma once
// What the program knows of its target, kept in values below the windows: the attachment (the
// open target handle and the process behind it), the emulator's image name that code writes look
// the process up by, the RAM base, the start-up's signature matches and the fast work list; and
// the code writer every update mode calls. The windows show these values in their controls
// (mirrors) and change them only through this object, so the start-up and code writing run and
// are tested without a window.

#include "codes/poke_code.h"
#include "locate/ram_base.h"
#include "platform/process_api.h"
#include "process/conversions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tobimaru {

/// An open target process handle that closes itself. Long work holds a shared reference for as
/// long as it reads, so detaching while a scan is suspended in a yield closes the handle only
/// when the scan has let go of it: nothing is ever read through a closed (or reused) handle.
class TargetHandle {
public:
    TargetHandle(platform::ProcessApi& api, platform::Handle handle) : api_(api), handle_(handle) {}
    ~TargetHandle() {
        if (handle_ != 0)
            api_.closeHandle(handle_);
    }
    TargetHandle(const TargetHandle&) = delete;
    TargetHandle& operator=(const TargetHandle&) = delete;

    platform::Handle get() const { return handle_; }

private:
    platform::ProcessApi& api_;
    platform::Handle handle_;
};

class AttachmentModel : public QObject {
    Q_OBJECT
public:
    explicit AttachmentModel(platform::ProcessApi& api);
    ~AttachmentModel() override;

    platform::ProcessApi& api() { return api_; }

    // ---- The attachment -----------------------------------------------------------------

    /// Closes the open target (if any) and opens process `pid` with all process-specific rights,
    /// not inheritable. On success the process is attached: ProcessAttached turns true. On
    /// failure no target is open and ProcessAttached keeps its value.
    bool attach(platform::ProcessId pid);
    /// Lets go of the open target: it closes once no running work holds it any more.
    void detach();
    /// The open target's handle; 0 when none is open.
    platform::Handle TargetProcess() const { return target_ ? target_->get() : 0; }
    /// The open target for work that reads it over time (see TargetHandle); null when none.
    std::shared_ptr<const TargetHandle> target() const { return target_; }
    /// The process id of the last successful attach (0 before the first).
    platform::ProcessId processId() const { return processId_; }
    /// The highest user address of the last attached process: 0xFFFFFFFF for a 32-bit process
    /// (and before the first attach), far above for a 64-bit one.
    WideAdrs highestAddress() const { return highestAddress_; }
    /// True when the last attached process is a 64-bit one (its space reaches past 4 GiB).
    bool wideTarget() const { return highestAddress_ > 0xFFFFFFFF; }

    /// True from a picker's attach until a window's start-up takes note of it (the main window's
    /// and the dump window's start-ups clear it; the dump window reads it after its picker).
    bool ProcessAttached() const { return processAttached_; }
    void clearProcessAttached() { processAttached_ = false; }

    // ---- The emulator that code writes go to ---------------------------------------------

    /// The image name code writes look the emulator up by (the chosen process's, or
    /// "BLEEM!.EXE" / "TNKXFS.DAT"; empty: writes reach no process), and the process the user
    /// chose: writes prefer it while it runs under that name (0: the first of the name).
    void setEmulator(const QString& imageName, platform::ProcessId pid);
    /// Changes the name only (a program or test that sets the name box directly).
    void setEmulatorName(const QString& imageName);
    const QString& emulatorName() const { return emulatorName_; }
    platform::ProcessId emulatorPid() const { return emulatorPid_; }

    // ---- The RAM base -------------------------------------------------------------------

    /// The base field's value: the process address of the console kernel's table (console
    /// offset 0x100); nullopt while the field holds no address ("User Define", or not hex).
    std::optional<WideAdrs> baseAddress() const { return baseAddress_; }
    /// The process address of console offset 0: the base address minus 0x100, modulo 2^32.
    std::optional<WideAdrs> ramBase() const;
    /// Set by the start-up (or nullopt when it found nothing).
    void setBaseAddress(std::optional<WideAdrs> address);
    /// Sets the base from a way of finding the RAM in the attached process; the base belongs to
    /// that process from now on. Emits baseLocated.
    void setBaseLocation(const RamBaseLocation& location);
    /// The same, found through `target` (a handle of the emulator's, not necessarily the
    /// attached one): code writes go through that handle from now on, so they reach only the
    /// address space the RAM was found in.
    void setBaseLocation(const RamBaseLocation& location,
                         std::shared_ptr<const TargetHandle> target);
    /// The handle the base was found through (null when none): bound to the address space that
    /// holds the RAM, so after the emulator restarts in place (exec) it reads and writes nothing.
    std::shared_ptr<const TargetHandle> baseTarget() const { return baseTarget_; }
    /// The emulator that codes go to, for a search that sets the base: the base's handle while
    /// its process still runs, else the chosen emulator's process opened afresh; null when
    /// neither can be had.
    std::shared_ptr<const TargetHandle> emulatorTarget();
    /// Set from what the user typed into the base field: 1 to 16 hex digits, else no address. A
    /// text of the value the base already has changes nothing (a window mirroring the base
    /// writes it back).
    void setBaseText(const QString& text);
    /// How the base was found, for the user (describeFinding).
    QString baseDescription() const { return describeFinding(finding_, findingDetail_); }
    /// The process the base address belongs to (0: none yet).
    platform::ProcessId basePid() const { return basePid_; }
    /// That process's instance (ProcessApi::instanceId; 0: not known), so that a process
    /// started later under the same id is not taken for it.
    std::uint64_t baseInstance() const { return baseInstance_; }

    // ---- The start-up's signature matches ----------------------------------------------

    const std::vector<WideAdrs>& startupMatches() const { return matches_; }
    void clearStartupMatches();
    void addStartupMatches(std::span<const WideAdrs> found);

    // ---- The fast work list and the code writer ------------------------------------------

    /// The poke texts the fast update writes on each pass, in order.
    const QStringList& fastWorkList() const { return fastWork_; }
    void appendFastWork(const QString& pokeText);
    void clearFastWorkList();

    /// Writes one poke text to the emulator (PokeCode with the emulator's name, preferring the
    /// attached instance; the process is looked up again on every write). The text's addresses
    /// were made from the base: when the lookup finds another process than the one the base
    /// belongs to (the emulator was restarted), nothing is written (NoProcess) and the
    /// relocator, when set, looks for the RAM in the new process; texts made from the new base
    /// are written from then on. A restart that reused the process id counts as another
    /// process: the instance opened for the write must be the base's.
    /// A text made from an earlier base than the current one (`madeAtEpoch`, baseEpoch() when
    /// it was made) is written nowhere.
    PokeResult writeCode(const QString& pokeText,
                         std::optional<std::uint64_t> madeAtEpoch = std::nullopt);
    /// Counts the base's changes: a text made from the base carries the count of its time.
    std::uint64_t baseEpoch() const { return baseEpoch_; }
    /// Looks for the RAM in a restarted emulator's process (given its id), setting the base when
    /// it finds it; true then. Installed by whoever can run a search (a window with its pacer).
    using Relocator = std::function<bool(platform::ProcessId)>;
    void setRelocator(Relocator relocator) { relocator_ = std::move(relocator); }
    /// Moves every text of the fast work list by `delta` bytes (after the RAM moved).
    void rebaseFastWork(WideAdrs delta);
    /// Writes every text of the fast work list once, in order. A text that cannot be written is
    /// passed over; the count of texts written whole is returned.
    int writeFastWorkList();

signals:
    void emulatorChanged(const QString& imageName);
    /// The base was found (by the start-up, after a restart, or from a known value).
    void baseLocated(const RamBaseLocation& location);
    void startupMatchesCleared();
    void startupMatchesAdded(std::span<const WideAdrs> found);
    void fastWorkAppended(const QString& pokeText);
    void fastWorkListCleared();

private:
    void relocate(platform::ProcessId pid);
    /// The base now belongs to the attached process.
    void takeBaseProcess();

    platform::ProcessApi& api_;
    std::shared_ptr<const TargetHandle> target_;
    platform::ProcessId processId_ = 0;
    std::uint64_t processInstance_ = 0; // instanceId of the attached process
    WideAdrs highestAddress_ = 0xFFFFFFFF;
    bool processAttached_ = false;
    QString emulatorName_;
    platform::ProcessId emulatorPid_ = 0;
    std::optional<WideAdrs> baseAddress_;
    RamFinding finding_ = RamFinding::Typed;
    QString findingDetail_;
    platform::ProcessId basePid_ = 0;
    std::uint64_t baseInstance_ = 0;
    std::shared_ptr<const TargetHandle> baseTarget_;
    std::uint64_t baseEpoch_ = 0;
    Relocator relocator_;
    bool relocating_ = false;
    platform::ProcessId lastRelocationPid_ = 0;
    std::int64_t lastRelocationMs_ = 0;
    std::vector<WideAdrs> matches_;
    QStringList fastWork_;
};

} // namespace tobimaru
