#include "run_lock.h"

namespace {

constexpr wchar_t kRunLockName[] = L"Local\\halvenor-fix run";
constexpr DWORD kRunLockSliceMilliseconds = 250;

}  // namespace

RunLock::RunLock(bool make)
    : mutex_(make ? CreateMutexW(nullptr, FALSE, kRunLockName) : nullptr),
      refused_(make && mutex_ == nullptr && GetLastError() == ERROR_ACCESS_DENIED)
{
}

RunLock::~RunLock()
{
    if (held_) {
        ReleaseMutex(mutex_);
    }
    if (mutex_ != nullptr) {
        CloseHandle(mutex_);
    }
}

bool RunLock::Take(DWORD milliseconds)
{
    if (mutex_ == nullptr) {
        return false;
    }
    // A holder that ended without letting go still ended: abandoned is free.
    const DWORD waited = WaitForSingleObject(mutex_, milliseconds);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    return held_;
}

PcRunLock::~PcRunLock()
{
    Release();
}

void PcRunLock::Release()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

PcRunLock::Taken PcRunLock::Take(const HeldFolder& folder, DWORD milliseconds, Place* lockFile)
{
    // Whoever may open the file is the system or an administrator (its
    // rights); the byte range is what is held. A second take, after
    // waiting, opens it anew.
    Release();
    DWORD error = ERROR_SUCCESS;
    file_ = folder.OpenFile(kPcRunLockName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, 0, lockFile, &error);
    if (file_ == INVALID_HANDLE_VALUE) {
        return Taken::kNoLock;
    }
    for (DWORD waited = 0;; waited += kRunLockSliceMilliseconds) {
        OVERLAPPED at = {};
        if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            return Taken::kHeld;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            Release();
            *lockFile = Place::kUnreadable;
            return Taken::kNoLock;
        }
        if (waited >= milliseconds) {
            Release();
            return Taken::kByOther;
        }
        Sleep(kRunLockSliceMilliseconds);
    }
}
