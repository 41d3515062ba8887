#pragma once
// Where a second window goes when it opens beside the main one. A pure function on frame
// rectangles (the window with its title bar and border), so that its rules can be checked
// without a window manager.

#include <QRect>
#include <QSize>

class QWidget;

namespace solvanti::ui {

// The frame for a window of preferred frame size `wanted` (at least `minimum`) next to
// `anchor`, wholly inside `available` (the work area of the anchor's screen). Tried in this
// order: to the right of the anchor, below it, to its left, above it; on the first side with
// room for the preferred size, else on the first with room for the minimum size (the window
// is then made smaller to fit). Where no side has room it is put in the work area's
// bottom-right corner, over the anchor, but still wholly on the screen.
QRect PlaceBeside(const QRect& anchor, QSize wanted, QSize minimum, const QRect& available);

// The size of a window at its first start (no place saved), given the size the panel file
// gives it and the room of the screen's work area less a title bar and border. A screen with
// room for the panel file's size gets a window of three quarters of that room (at most
// 1600 x 1000, and never smaller than the panel file's), so a large screen is used; a screen
// without that room gets the room itself and `fill` (the window goes to the work area's
// corner), so a small one is used to its edges.
QSize FirstStartSize(QSize panel, QSize room, bool& fill);

namespace splitters {
// Gives every splitter under root the division the user last left it in.
void Restore(QWidget* root);
}  // namespace splitters

}  // namespace solvanti::ui
