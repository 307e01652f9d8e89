#include "run_start.h"

#include "notice_protocol.h"
#include "paths.h"
#include "run_log.h"

void RunStart::Take(const Text& folder, const Text& log, bool located, const StepFailure& notThere)
{
    folder_ = folder;
    log_ = log;
    located_ = located;
    notThere_ = notThere;
    underWay_ = runLock_.refused() || (runLock_.made() && !runLock_.Take(0));
    if (scope_ != Scope::kAllUsers || !located || !pcFolder_.Hold(folder, FolderKind::kPcLog, &notThere_)) {
        return;
    }
    Place lockFile = Place::kSetUps;
    const PcRunLock::Taken taken = pcRunLock_.Take(pcFolder_, 0, &lockFile);
    underWay_ = underWay_ || taken == PcRunLock::Taken::kByOther;
    if (taken == PcRunLock::Taken::kNoLock && lockFile != Place::kAbsent) {
        StepFailure refused;
        refused.FailWin32(JoinPath(folder, kPcRunLockName), PlaceError(lockFile));
        lockLine_ = Text(L"The PC's run lock was not used, so other runs were not kept out: ");
        lockLine_.Append(refused.Describe()).Append(L'.');
    }
    // Holding the lock, no set-up is at work: a file telling the notices to
    // end is one that a set-up cut off by a power loss left, and it would end
    // every notice of the PC's from now on. One that is not set-up's stays.
    Place endFile = Place::kSetUps;
    DWORD error = 0;
    if (!underWay_) {
        pcFolder_.DeleteFile(kPcNoticesEndName, &endFile, &error);
    }
}

bool RunStart::KeepRecord(const Bytes& record, StepFailure* failure) const
{
    *failure = notThere_;
    const bool pc = scope_ == Scope::kAllUsers;
    return located_ && (!pc || pcFolder_.held()) && AppendToLog(folder_, log_, record, failure, nullptr, pc);
}
