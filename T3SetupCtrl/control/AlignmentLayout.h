#pragma once

#include <QPoint>
#include <QRect>

class QPainter;

// Where the alignment views of both programs put their widgets on a w x h screen, and the aiming
// marks they paint: plain functions shared by the views and the tests. Sizes the views scale
// are multiplied by ratio and truncated (the ratio is 1.0 on every screen today). Pure; any thread.

// Top left of the brightness panel: centred under the image on screens narrower than 1280
// pixels, right of the image and level with its top on wider ones.
QPoint alignmentPanelPlace(int w, int h);

struct AlignmentLayout {
    QRect image;     // the live image, 640 x 360, centred
    QRect okButton;  // 100 x 30 (scaled), centred, its bottom 90 (scaled) above the screen's
    QRect touchBox;  // the touch-module check box above the OK button (kept hidden)
    QRect panel;     // the brightness panel, 230 x 70 (scaled), at alignmentPanelPlace
    // The red guide lines inside the image (kept hidden).
    QRect guideTopMin;
    QRect guideTopMax;
    QRect guideLeftMin;
    QRect guideRightMin;
};
AlignmentLayout alignmentLayout(int w, int h, double ratio);

// Paints the aiming marks of a w x h view: a black band 50 (scaled) wide whose middle runs
// 50 (scaled) inside the screen edges, and two red arrowheads pointing at the top and bottom
// edges in the horizontal centre. Leaves the painter's state as it was.
void paintAlignmentMarks(QPainter& painter, int w, int h, double ratio);
