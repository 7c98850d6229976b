#pragma once

class QWidget;

// A request to end (SIGTERM from the session at log-out, Ctrl+C in the terminal) closes the window
// as the user would, so the process ends normally with exit code 0.
void closeWindowOnTermination(QWidget *window);
