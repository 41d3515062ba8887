#pragma once
// Where a second window goes when it opens beside the main one. A pure function on frame
// rectangles (the window with its title bar and border), so that its rules can be checked
// without a window manager.

#include <QRect>
#include <QSize>

namespace solvanti::ui {

// The frame for a window of preferred frame size `wanted` (at least `minimum`) next to
// `anchor`, wholly inside `available` (the work area of the anchor's screen). Tried in this
// order: to the right of the anchor, below it, to its left, above it; on the first side with
// room for the preferred size, else on the first with room for the minimum size (the window
// is then made smaller to fit). Where no side has room it is put in the work area's
// bottom-right corner, over the anchor, but still wholly on the screen.
QRect PlaceBeside(const QRect& anchor, QSize wanted, QSize minimum, const QRect& available);

}  // namespace solvanti::ui
