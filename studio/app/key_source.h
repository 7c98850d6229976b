#pragma once

// Where a shortcut key was caught: the shell's keyboard handler, the main page's script or the
// side panel page's script.
enum class KeySource { native, main, panel };
