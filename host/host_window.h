#pragma once

#include <memory>

class QWidget;

// The top-level window of a new process: "VEXAL Studio", 1440 x 900 at (10, 10) in logical units
// (the toolkit scales them for the display), black until the module draws, and closing it quits
// the process. Not shown yet: the module prepares and shows it.
std::unique_ptr<QWidget> createHostWindow();
