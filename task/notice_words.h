#pragma once

#include "standing_notice_link.h"
#include "step_failure.h"
#include "text.h"

#include <windows.h>

// Why Windows holds notifications back, for a QUERY_USER_NOTIFICATION_STATE
// that SHQueryUserNotificationState gave; null when it does not.
const wchar_t* HeldBackWords(int state);

// The run's record line for what became of its notice: what the notice
// answered (a NoticeAnswer) when <told>, else why it could not be told.
// It says what was done, never that the owner saw it.
Text NoticeRecordLine(bool told, LRESULT answer, const StepFailure& failure);

// The run's record line for where the notice's process was started, when
// it started one: whether the run was in a job, and whether the notice left
// it.
Text NoticeJobLine(const NoticeStart& start);
