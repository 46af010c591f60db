#pragma once
// What the program knows of its target, kept in values below the windows: the attachment (the
// open target handle and the process behind it), the emulator's image name that code writes look
// the process up by, the RAM base, the start-up's signature matches and the fast work list; and
// the code writer every update mode calls. The windows show these values in their controls
// (mirrors) and change them only through this object, so the start-up and code writing run and
// are tested without a window.

#include "codes/poke_code.h"
#include "platform/process_api.h"
#include "process/conversions.h"

#include <QObject>
#include <QString>
#include <QStringList>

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
    /// Set from what the user typed into the base field: 1 to 16 hex digits, else no address.
    void setBaseText(const QString& text);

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
    /// attached instance; the process is looked up again on every write).
    PokeResult writeCode(const QString& pokeText);
    /// Writes every text of the fast work list once, in order. A text that cannot be written is
    /// passed over; the count of texts written whole is returned.
    int writeFastWorkList();

signals:
    void emulatorChanged(const QString& imageName);
    void startupMatchesCleared();
    void startupMatchesAdded(std::span<const WideAdrs> found);
    void fastWorkAppended(const QString& pokeText);
    void fastWorkListCleared();

private:
    platform::ProcessApi& api_;
    std::shared_ptr<const TargetHandle> target_;
    platform::ProcessId processId_ = 0;
    WideAdrs highestAddress_ = 0xFFFFFFFF;
    bool processAttached_ = false;
    QString emulatorName_;
    platform::ProcessId emulatorPid_ = 0;
    std::optional<WideAdrs> baseAddress_;
    std::vector<WideAdrs> matches_;
    QStringList fastWork_;
};

} // namespace tobimaru
