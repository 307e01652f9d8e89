#pragma once

#include "protected_folder.h"
#include "text.h"

#include <windows.h>

// One run of the task's program at a time in a session, however each was
// started: the run under way holds this lock for its whole run (a mutex,
// which Windows releases when the process ends, however it ends). Set-up
// holds it too while it replaces or removes the programs and ends the
// notice, so that no run is under way meanwhile to run a program that is
// going, or to put a notice up from it.
class RunLock {
public:
    // <make> false: no lock at all, as for a run as the system, whose
    // session's names are every user's to make first (PcRunLock serves it).
    explicit RunLock(bool make = true);
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

    // False when Windows could not make the lock: then there is none to
    // take or wait for.
    bool made() const { return mutex_ != nullptr; }
    // The lock is there but refused: a set-up run as administrator made it,
    // and objects made at a higher integrity level refuse this process
    // (Mandatory Integrity Control). It counts as held.
    bool refused() const { return refused_; }
    // Takes the lock, waiting up to <milliseconds> for a holder to let it
    // go; false when it is still held then, or was not made.
    bool Take(DWORD milliseconds);

private:
    HANDLE mutex_;
    bool refused_;
    bool held_ = false;
};

// Where halvenor-fix is set up for all users, one run as the system at a
// time, and none while set-up for all users or its removal is at work:
// each holds a lock on the first byte of this file (LockFileEx, exclusive)
// for its whole run; Windows lets the lock go when the handle closes,
// however the process ends. Set-up for all users creates the file in the
// PC's log folder with rights that let only the system and administrators
// open it (kPcRunLockSecurity), so no user can take the lock, hold it, or
// put another file of that name there first. A user's own run takes no part
// (it keeps to its session's RunLock): it may run beside a run as the
// system, and both only set bits that the other sets too.
inline constexpr wchar_t kPcRunLockName[] = L"halvenor-fix.pc-lock";
inline constexpr wchar_t kPcRunLockSecurity[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";
// The lock 1.5.0 made, which every user could read, and so lock: set-up
// and removal delete it.
inline constexpr wchar_t kOldPcRunLockName[] = L"halvenor-fix.run-lock";

class HeldFolder;

class PcRunLock {
public:
    enum class Taken {
        kHeld,     // this process holds it now
        kNoLock,   // there is no lock file that set-up made: nothing to keep out
        kByOther,  // another run as the system, or set-up, holds it
    };

    PcRunLock() = default;
    PcRunLock(const PcRunLock&) = delete;
    PcRunLock& operator=(const PcRunLock&) = delete;
    ~PcRunLock();

    // Locks the lock file in <folder>, the PC's log folder, held as
    // set-up's, once the file is judged set-up's too; waits up to
    // <milliseconds> for another that holds it. <lockFile> says what became
    // of the file, when there is none to take.
    Taken Take(const HeldFolder& folder, DWORD milliseconds, Place* lockFile);
    // Lets the lock go before the end, as removal does before it deletes
    // the file: Windows deletes a file only once its last handle closes.
    void Release();

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
