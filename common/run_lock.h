#pragma once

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
    RunLock();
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

// One run at a time across sessions and both set-ups: where halvenor-fix is
// set up for all users, every run, the system's and each user's, also
// locks the PC's lock file (LockFileEx, exclusive, on its first byte) for
// its whole run; Windows lets the lock go when the handle closes, however
// the process ends. Set-up for all users creates the file in the PC's log
// folder, where only the system and administrators can create or delete
// files, so no user can put another file there first. A user's program can
// still take the lock and keep it, as with any lock that users' runs take
// part in; each run kept out says so in its record.
inline constexpr wchar_t kPcRunLockName[] = L"halvenor-fix.run-lock";

class PcRunLock {
public:
    PcRunLock() = default;
    PcRunLock(const PcRunLock&) = delete;
    PcRunLock& operator=(const PcRunLock&) = delete;
    ~PcRunLock();

    // Locks <file>. False only when another holds the lock; true when this
    // run holds it now, or when there is no file (no set-up for all users)
    // or it cannot be opened or locked otherwise, which keeps no run from
    // fixing the card. Set-up waits up to <milliseconds> for the run that holds
    // it; a run waits for none.
    bool Take(const Text& file, DWORD milliseconds = 0);
    // Lets the lock go before the end, as removal does before it deletes
    // the file: Windows deletes a file only once its last handle closes.
    void Release();

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
