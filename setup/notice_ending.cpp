#include "notice_ending.h"

#include "standing_notice_link.h"

bool NoticeEnding::Apply(StepFailure* failure)
{
    // Left 0 when no notice answers.
    NoticeStatus(&shown_);
    return TakeDownNotice(&wasUp_, failure);
}

bool NoticeEnding::Undo(StepFailure* failure)
{
    return PutBackFor(shown_, failure);
}

bool NoticeEnding::PutBackFor(DWORD status, StepFailure* failure)
{
    if (!wasUp_ || status == 0) {
        return true;
    }
    LRESULT answer = kNoticeNoAnswer;
    if (!PutUpNotice(taskProgram_, status, &answer, failure)) {
        Text step(L"putting the notice back up: ");
        failure->step = step.Append(failure->step);
        return false;
    }
    return true;
}
