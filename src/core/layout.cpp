/*
 * Holds the controls' geometry at the design width in one constant table and computes positions
 * for other widths from it. FollowWidth applies the edge locks horizontally only, and
 * PlaceInParent builds on its result. Nothing is kept between calls.
 */
#include "core/layout.h"

#include <algorithm>
#include <cstring>

namespace layout {

namespace {

constexpr Place kPlaces[] = {
    {"StaticText1", {14, 14, 452, 52}, true, true, false, 0},
    {"Rectangle1", {14, 138, 452, 152}, true, true, false, 1},
    {"BevelButton2", {307, 167, 53, 24}, true, false, true, 0},
    {"BevelButton1", {120, 167, 53, 24}, true, false, true, 1},
    {"CanvasSmiley", {205, 144, 70, 70}, true, false, true, 2},
    {"PushButtonA", {104, 112, 85, 20}, true, false, false, 2},
    {"PushButtonB", {291, 112, 85, 20}, true, false, false, 3},
    {"PushButtonX", {206, 112, 69, 20}, true, false, false, 4},
    {"PushButtonC", {397, 302, 69, 20}, false, true, false, 6},
    {"MoviePlayer1", {14, 76, 452, 14}, true, true, false, 7},
    {"ProgressBar1", {22, 226, 380, 12}, true, true, false, -1},
    {"ProgressBar2", {22, 262, 380, 12}, true, true, false, -1},
    {"CanvasY", {435, 220, 23, 23}, false, true, false, 10},
    {"CanvasN", {435, 257, 23, 23}, false, true, false, 11},
    {"Yes", {405, 226, 26, 13}, false, true, false, 14},
    {"No", {405, 262, 26, 13}, false, true, false, 15},
    {"CanvasRuler", {14, 92, 452, 20}, true, true, false, 16},
    {"CheckBox1", {95, 302, 102, 20}, true, false, false, 17},
    {"PushButtonR", {14, 302, 69, 20}, false, false, false, 18},
    {"Zeit", {46, 116, 56, 11}, true, false, false, 19},
};

} // namespace

std::span<const Place> Places() {
    return kPlaces;
}

const Place* FindPlace(const char* name) {
    for (const Place& p : kPlaces)
        if (std::strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

QRect FollowWidth(const Place& place, int width) {
    // Negative below the design width. At 500, d is 20: StaticText1 grows from 452 to 472, while
    // PushButtonC stays 69 wide and moves from 397 to 417.
    const int d = width - DesignWidth;
    QRect r = place.rect;
    if (place.lockLeft && place.lockRight)
        r.setWidth(std::max(0, r.width() + d));
    else if (place.lockRight)
        r.moveLeft(r.left() + d);
    return r;
}

QRect PlaceInParent(const Place& place, int width) {
    QRect r = FollowWidth(place, width);
    // The parent's corner is taken off at the same width: BevelButton1 at (120, 167) becomes (106,
    // 29). The table must keep its Rectangle1 row, since the lookup's result is dereferenced
    // directly.
    if (place.inRectangle1)
        r.translate(-FollowWidth(*FindPlace("Rectangle1"), width).topLeft());
    return r;
}

std::vector<int> RulerTicks(int playerWidth) {
    std::vector<int> ticks;
    // A tick right on the edge counts: 452 gives 13 ticks, from 32 to 440, and a width below 32
    // gives none.
    for (int x = 32; x <= playerWidth; x += 34)
        ticks.push_back(x);
    return ticks;
}

} // namespace layout
