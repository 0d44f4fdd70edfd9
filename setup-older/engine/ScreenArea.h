#pragma once

#include <opencv2/core/types.hpp>

#include <vector>

// The projected screen in image 2: the largest 4-connected component of non-zero pixels that has
// the size a screen has in the camera's view. The labelling uses an explicit stack instead of
// recursion, so that one component may cover the whole image.
namespace older {

constexpr int kImageWidth = 1280;
constexpr int kImageHeight = 720;
constexpr int kImagePixels = kImageWidth * kImageHeight;

// The work buffers of one recognition run and the operations on them: constructing one
// allocates them (about 30 MB), destroying it frees them. One thread at a time; images are
// kImageWidth x kImageHeight bytes, row by row, owned by the caller.
class ScreenAreaFinder {
public:
    ScreenAreaFinder();

    // The screen area of image2 into maskOut (255 inside the chosen component, 0 elsewhere) and
    // its bounding box widened by 5 pixels a side, clipped to the image, into rectOut. Returns
    // false, with both outputs untouched, when no component qualifies.
    bool FindLargestContour(const unsigned char* image2, unsigned char* maskOut, cv::Rect* rectOut);

    // 4-connected labelling of the non-zero pixels of input into labels (0 = background) in the
    // order of their first seed in a row scan; seeds skip the one-pixel image border. *count
    // receives the last label.
    void Labeling_Stack(const unsigned char* input, int* labels, int* count);
    // Pixel count and inclusive box (min x, min y, max x, max y) of labels 1 to count.
    void GetContourAreaAndRect(const int* labels, int count);

    // The labelling stack: push returns -1 (value dropped) when full, else 0; pop returns -1
    // when empty.
    int stack_push(int value);
    int stack_pop();
    bool stack_isempty() const;
    bool stack_isfull() const;

private:
    std::vector<int> m_labels;  // one label per pixel
    std::vector<int> m_areas;   // pixel count per label
    std::vector<int> m_boxes;   // min x, min y, max x, max y per label
    std::vector<int> m_stack;   // at most two entries per pixel
    int m_stackTop = -1;        // index of the top entry; -1 = empty
};

}  // namespace older
