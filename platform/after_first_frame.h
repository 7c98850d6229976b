#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

// Runs `job` once `window` has shown its first frame (right away, queued, when it already shows
// one, or when there is no window). For start-up work that can wait a moment, such as reaching
// the session bus, which takes tens of milliseconds (more where the bus must first be started).
// Nothing runs once `context` is gone.
void runAfterFirstFrame(QWidget *window, QObject *context, std::function<void()> job);
