/*
 * Finds the projected screen by labelling the connected non-zero pixels, measuring each component
 * and keeping the largest one of plausible size. FindLargestContour drives the steps in a fixed
 * order, since the measuring reads the labels and the choice reads the measured areas and boxes.
 * The buffers are members and are reused by each call, so calls on one object must not overlap.
 */
#include "setup-older/engine/ScreenArea.h"

#include <algorithm>

namespace older {

namespace {

// A screen in the camera's view: box and pixel count of a plausible projected area.
constexpr int kScreenMinWidth = 800;
constexpr int kScreenMinHeight = 200;
// This is stricter than the smallest box: 800 x 200 holds only 160000 pixels, so a screen 800 wide
// must be at least 300 high to qualify.
constexpr int kScreenMinArea = 240000;
constexpr int kScreenMaxArea = 600000;
// The screen rectangle grows by this many pixels on each side.
constexpr int kScreenMargin = 5;
// Every pixel is pushed at most once, as two entries (x and y).
constexpr int kStackCapacity = 2 * kImagePixels;

}  // namespace

ScreenAreaFinder::ScreenAreaFinder()
    : m_labels(kImagePixels)
    , m_areas(kImagePixels)
    , m_boxes(4 * size_t(kImagePixels))
    , m_stack(kStackCapacity)
{
}

int ScreenAreaFinder::stack_push(int value)
{
    if (stack_isfull())
        return -1;
    m_stack[static_cast<size_t>(++m_stackTop)] = value;
    return 0;
}

int ScreenAreaFinder::stack_pop()
{
    if (stack_isempty())
        return -1;
    return m_stack[static_cast<size_t>(m_stackTop--)];
}

bool ScreenAreaFinder::stack_isempty() const
{
    return m_stackTop == -1;
}

bool ScreenAreaFinder::stack_isfull() const
{
    return m_stackTop == kStackCapacity - 1;
}

void ScreenAreaFinder::Labeling_Stack(const unsigned char* input, int* labels, int* count)
{
    std::fill(labels, labels + kImagePixels, 0);
    int label = 0;
    // A neighbour is labelled as soon as it is pushed, not when it is popped. Otherwise several
    // neighbours could push the same pixel and the stack could outgrow its two entries per pixel.
    const auto visit = [&](int x, int y) {
        if (x < 0 || x >= kImageWidth || y < 0 || y >= kImageHeight)
            return;
        const int i = y * kImageWidth + x;
        if (input[i] == 0 || labels[i] != 0)
            return;
        stack_push(x);
        stack_push(y);
        labels[i] = label;
    };
    // Skipping the border affects seeds only: visit still reaches border pixels from inside, while
    // a component lying wholly on the border stays background.
    for (int sy = 1; sy < kImageHeight - 1; ++sy) {
        for (int sx = 1; sx < kImageWidth - 1; ++sx) {
            const int seed = sy * kImageWidth + sx;
            if (input[seed] == 0 || labels[seed] != 0)
                continue;
            ++label;
            stack_push(sx);
            stack_push(sy);
            while (!stack_isempty()) {
                // Pops come in reverse order of the pushes, so y comes off before x.
                const int y = stack_pop();
                const int x = stack_pop();
                labels[y * kImageWidth + x] = label;
                visit(x - 1, y);
                visit(x + 1, y);
                visit(x, y - 1);
                visit(x, y + 1);
            }
        }
    }
    *count = label;
}

void ScreenAreaFinder::GetContourAreaAndRect(const int* labels, int count)
{
    // Labels start at 1, so count + 1 entries are cleared and entry 0 stays unused. This fits,
    // because there are fewer possible seeds than pixels.
    std::fill(m_areas.begin(), m_areas.begin() + count + 1, 0);
    for (int i = 0; i < kImagePixels; ++i) {
        const int l = labels[i];
        if (l < 1 || l > count)
            continue;
        const int x = i % kImageWidth;
        const int y = i / kImageWidth;
        int* box = &m_boxes[4 * static_cast<size_t>(l)];
        // The first pixel of a label sets all four box sides, so m_boxes needs no clearing and old
        // values never enter the minimum or maximum.
        if (++m_areas[static_cast<size_t>(l)] == 1) {
            box[0] = box[2] = x;
            box[1] = box[3] = y;
            continue;
        }
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
    }
}

bool ScreenAreaFinder::FindLargestContour(const unsigned char* image2, unsigned char* maskOut, cv::Rect* rectOut)
{
    int count = 0;
    Labeling_Stack(image2, m_labels.data(), &count);
    if (count == 0)
        return false;
    GetContourAreaAndRect(m_labels.data(), count);

    // The largest qualifying component; on equal areas the lower label (the first seeded) stays.
    int picked = 0;
    for (int l = 1; l <= count; ++l) {
        const int* box = &m_boxes[4 * static_cast<size_t>(l)];
        const int a = m_areas[static_cast<size_t>(l)];
        // Box corners are inclusive, hence the + 1: columns 100 to 899 make a width of 800, which
        // just passes.
        if (box[2] - box[0] + 1 < kScreenMinWidth || box[3] - box[1] + 1 < kScreenMinHeight)
            continue;
        if (a < kScreenMinArea || a > kScreenMaxArea)
            continue;
        if (picked == 0 || a > m_areas[static_cast<size_t>(picked)])
            picked = l;
    }
    if (picked == 0)
        return false;

    for (int i = 0; i < kImagePixels; ++i)
        maskOut[i] = m_labels[static_cast<size_t>(i)] == picked ? 255 : 0;
    const int* box = &m_boxes[4 * static_cast<size_t>(picked)];
    const int x = std::max(0, box[0] - kScreenMargin);
    const int y = std::max(0, box[1] - kScreenMargin);
    rectOut->x = x;
    rectOut->y = y;
    // The extra 1 turns inclusive corners into a width. Columns 100 to 1099 give x = 95 and width
    // 1010, so the last column is 1104, five past the box.
    rectOut->width = std::min(kImageWidth - x, box[2] - box[0] + 2 * kScreenMargin + 1);
    rectOut->height = std::min(kImageHeight - y, box[3] - box[1] + 2 * kScreenMargin + 1);
    return true;
}

}  // namespace older
