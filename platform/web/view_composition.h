#pragma once

#include <QString>

#include <optional>

namespace web {

// How browser views reach the screen.
//
// With a graphics processor, each view renders into a texture and the window is composed through
// OpenGL. Where OpenGL itself runs on the processor's cores (a software rasteriser, as on most
// virtual machines and remote desktops) or is missing, that composition is the costly part: any
// widget that repaints - a splash frame, a spinner, a dialog's fade - makes the whole window,
// browser view included, be recomposed, 60 times a second, and the browser engine starves. There
// the views draw in software into the window's own backing store instead, so a small animation
// repaints and flushes only its own box.
enum class ViewComposition { openGl, software };

struct CompositionChoice {
  ViewComposition composition = ViewComposition::openGl;
  // Why, in a few words, for the log.
  QString reason;
};

// The rule. `glRenderer` is the display's OpenGL renderer string, none when no OpenGL context can
// be made; `userBackend` the scene graph backend the user asked for (QT_QUICK_BACKEND), which wins.
CompositionChoice chooseViewComposition(const std::optional<QString> &glRenderer,
                                        const QString &userBackend);

// True for the renderer strings of software OpenGL implementations.
bool isSoftwareRasteriser(const QString &glRenderer);

// Before the application object exists. `memoryFile` (none: nothing is kept) keeps what an earlier
// start found on this display; when that was software composition, the toolkit starts without
// OpenGL and the choice is made. Answers whether it was.
bool prepareViewComposition(const QString &memoryFile);
// Right after the application object exists: takes the preparation's traces out of the
// environment, so programs started later do not inherit them.
void viewCompositionApplicationMade();

// Reads the display's OpenGL renderer and applies the rule, once per process, before the browser
// engine starts (the engine reads the composition when it starts), and keeps what it found when
// prepared with a memory file. Later calls answer the first choice. Needs the application object.
const CompositionChoice &settleViewComposition();

}  // namespace web
