#pragma once
// What the program knows of its target, kept in values below the windows: the attachment (the
// open target handle and the process behind it), the emulator's image name that code writes look
// the process up by, the RAM base, the start-up's signature matches and the fast work list; and
// the code writer every update mode calls. The windows show these values in their controls
// (mirrors) and change them only through this object, so the start-up and code writing run and
// are tested without a window.

#include "locate/ram_base.h"
#include "platform/process_api.h"
#include "process/conversions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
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
    /// Counts the base's changes: what was made from the base carries the count of its time.
    std::uint64_t baseEpoch() const { return baseEpoch_; }

    // ---- The start-up's signature matches ----------------------------------------------

    const std::vector<WideAdrs>& startupMatches() const { return matches_; }
    void clearStartupMatches();
    void addStartupMatches(std::span<const WideAdrs> found);

    // ---- Where codes go --------------------------------------------------------------------

    /// What a pass of codes finds when it looks the emulator up: the one place that decides
    /// whether codes may be written, and why not.
    struct EmulatorCheck {
        enum Kind {
            Ready,          ///< write through `target`: the process and the image the base is of
            NoBase,         ///< the base field holds no address
            NoName,         ///< the chosen process is no emulator by name: codes go nowhere
            NotRunning,     ///< no process of the emulator's name runs
            OnlyOlder,      ///< the chosen emulator ended; what runs under its name was there
                            ///< before it was last seen (the user never chose it)
            Restarted,      ///< the emulator restarted (a new process, or the same id with a
                            ///< new image): its RAM must be found again in process `pid`
            BaseUnreadable, ///< a base the user typed names no readable memory of the process
        };
        EmulatorCheck(Kind kind, platform::ProcessId pid = 0,
                      std::shared_ptr<const TargetHandle> target = nullptr)
            : kind(kind), pid(pid), target(std::move(target)) {}
        Kind kind;
        platform::ProcessId pid;
        std::shared_ptr<const TargetHandle> target;
    };
    /// Looks the emulator up once (one walk of the process table) and checks that the process
    /// the base belongs to still runs under the name, is the same instance, and still maps the
    /// memory the base was found in (a read of the base through the handle it was found through:
    /// after an in-place restart, exec, that handle reads nothing). A restart is followed only
    /// to a process that was not running under the name the last time the chosen one was seen
    /// alive.
    EmulatorCheck checkEmulator();

    /// Whether the live copy of the RAM is known. Found among copies that did not change (the
    /// game was paused while it was searched), the base is the lowest of them for now, and
    /// codes wait until one of them changes.
    enum class CopyState { Known, Decided, Undecided };
    /// Looks at the undecided copies again (at most every 50 ms, 2 MiB read each): the first
    /// that changed becomes the base (Decided, through setBaseLocation); Undecided while none
    /// did. Known when nothing was pending.
    CopyState settleCopies();
    /// The main window closed: no code is written any more, the base's handle is let go.
    void releaseBaseTarget() { baseTarget_.reset(); }

signals:
    void emulatorChanged(const QString& imageName);
    /// The base was found (by the start-up, after a restart, or from a known value).
    void baseLocated(const RamBaseLocation& location);
    /// The base changed, whatever changed it (start-up, restart, known value, typing): what was
    /// made from the old base is rebuilt from the new one.
    void baseChanged();
    void startupMatchesCleared();
    void startupMatchesAdded(std::span<const WideAdrs> found);

private:
    /// The base now belongs to the attached process.
    void takeBaseProcess();
    /// Notes the other processes running under the emulator's name now, while the base's own
    /// process runs: a restart is never followed to one of them.
    void noteOtherProcesses();
    void baseSet();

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
    /// Processes of the emulator's name seen running beside the base's own process.
    std::vector<platform::ProcessId> otherProcesses_;
    std::vector<WideAdrs> matches_;
    PendingCopies undecided_;
    std::chrono::steady_clock::time_point lastCopyLook_;
};

} // namespace tobimaru
