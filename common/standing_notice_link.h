#pragma once

#include "notice_protocol.h"
#include "notice_timing.h"
#include "step_failure.h"
#include "text.h"

#include <windows.h>

// Runs of the task, and set-up, start the notice process, tell it each
// outcome, and end it: within the times of notice_timing.h.

// The notice's window in this session, or null when no notice is up.
HWND FindNoticeWindow();

// Shows the notice for <status>: tells the notice that is up, or starts
// <program> /notice and tells it. <answer> is what the notice did.
bool PutUpNotice(const Text& program, DWORD status, LRESULT* answer, StepFailure* failure);

// Takes away the notice that is up, if one is, and waits for its process to
// end; ends it when it does not. <wasUp> says whether one was.
bool TakeDownNotice(bool* wasUp, StepFailure* failure);

// The status the notice that is up shows; false when none is up.
bool NoticeStatus(DWORD* status);
