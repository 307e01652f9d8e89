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

// Where a notice's process was started: the evidence, kept in the record,
// for whether it outlives a run that Task Scheduler started in a job and
// ends (IsProcessInJob, QueryInformationJobObject).
struct NoticeStart {
    bool started = false;           // a notice process was started: none was up
    bool inJob = false;             // the run is in a job
    bool breakawayAllowed = false;  // that job lets its programs leave it
    bool outside = false;           // the notice's process was started outside it
};

// Shows the notice for <status>: tells the notice that is up, or starts
// <program> /notice and tells it. <answer> is what the notice did; <start>,
// when given, where a process was started.
bool PutUpNotice(const Text& program, DWORD status, LRESULT* answer, NoticeStart* start, StepFailure* failure);

// Takes away the notice that is up, if one is, and waits for its process to
// end; ends it when it does not. <wasUp> says whether one was.
bool TakeDownNotice(bool* wasUp, StepFailure* failure);

// The status the notice that is up shows; false when none is up.
bool NoticeStatus(DWORD* status);
