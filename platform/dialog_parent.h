#pragma once

class QWidget;

// The window the facilities' own dialogs sit over: the host's top-level window when one is
// registered, else none (a dialog of its own).
QWidget *dialogParent();
