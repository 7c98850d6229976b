#pragma once

class QWidget;

// A request to end (SIGTERM from the session at log-out, Ctrl+C in the terminal) closes the window
// as the user would, so the process ends normally with exit code 0.
//
// The signals are caught from `catchTerminationRequests` on (first thing in main); a request that
// comes before the window exists is kept and acted on once `closeWindowOnTermination` is called.
void catchTerminationRequests();
void closeWindowOnTermination(QWidget *window);
