#pragma once

class QWidget;

// Registers the Qt implementation of every platform facility, for the given top-level window.
void registerQtFacilities(QWidget *window);
