#pragma once

#include <QRect>
#include <span>
#include <vector>

namespace layout {

inline constexpr int DesignWidth = 480;
inline constexpr int MinWidth = 390;
inline constexpr int MaxWidth = 760;
inline constexpr int Height = 340; // the window cannot change its height

// Where a control of the main window was placed at the design width, in
// pixels from the content area's top left corner (also for the children of
// Rectangle1), and which of its edges are locked.
struct Place {
    const char* name;
    QRect rect;
    bool lockLeft;
    bool lockRight;
    bool inRectangle1;
    int tabIndex; // among its siblings
};

// The 20 visible controls in creation order.
std::span<const Place> Places();
const Place* FindPlace(const char* name);

// Where a control stands when the content area is width pixels wide: locked
// left and right it stretches, locked right only it moves, otherwise it stays.
QRect FollowWidth(const Place& place, int width);
// The same, relative to the control's parent (Rectangle1 for its children).
QRect PlaceInParent(const Place& place, int width);

// The x positions of the ruler's ticks under a player this many pixels wide.
std::vector<int> RulerTicks(int playerWidth);

} // namespace layout
