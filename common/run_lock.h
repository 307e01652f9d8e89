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
// holds the PC's lock file, opened by it alone (no sharing) for its whole
// run. Set-up for all users creates the file in the PC's log folder, where
// only the system and administrators can create or delete files: a named
// object in the Global\ namespace would do as much, but any user could make
// it first and keep every run out.
inline constexpr wchar_t kPcRunLockName[] = L"halvenor-fix.run-lock";

class PcRunLock {
public:
    PcRunLock() = default;
    PcRunLock(const PcRunLock&) = delete;
    PcRunLock& operator=(const PcRunLock&) = delete;
    ~PcRunLock();

    // Opens <file> alone. False only when another run holds it; true when
    // it is held now, or when there is none (no set-up for all users) or it
    // cannot be opened otherwise, which keeps no run from fixing the card.
    bool Take(const Text& file);

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
