#include "T3SetupCtrl/engine/NoiseSpecks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Why no other contour changes: a bright speck is no 8-neighbour of another bright component,
// and a dark hole is no 4-neighbour of another dark region, so the border that the contour
// finder traces around every remaining region meets the same pixels in the same order.
//
// The components are found on runs (maximal stretches of one row with one value) joined by a
// union-find, and their boxes are folded from the runs: no per-pixel label or statistic. The
// bright step comes first because it changes what the dark step sees: a cleared bright speck
// joins the dark region around it.

namespace {

// Specks of sensor noise, camera pixels: a component this small on both axes has only contours
// far below the camera test's 20 px minimum.
constexpr int kSpeckSize = 12;

struct Run {
    Run() {}  // left unset: the runs are written in place
    Run(int s, int e)
        : start(s)
        , end(e)
    {
    }
    int start, end;  // columns, both included
};

struct Box {
    int left, right, top, bottom;  // all included
};

// The runs of one value in an image, row by row, and their components.
class RunComponents {
public:
    std::vector<Run> runs;
    std::vector<int> rowFirst;  // runs of row r: [rowFirst[r], rowFirst[r + 1])

    void clear()
    {
        runs.clear();
        rowFirst.assign(1, 0);
    }
    void endRow() { rowFirst.push_back(static_cast<int>(runs.size())); }

    // Joins the runs of neighbouring rows that touch (with 8-connectivity also diagonally) and
    // marks each component that is a speck; holesOnly: not when it reaches the image's edge.
    void label(bool eightConnected, bool holesOnly, int cols)
    {
        const int slack = eightConnected ? 1 : 0;
        const size_t n = runs.size();
        parent.resize(n);
        boxes.resize(n);
        const int rows = static_cast<int>(rowFirst.size()) - 1;
        for (int r = 0; r < rows; ++r) {
            int k = r > 0 ? rowFirst[r - 1] : 0;
            const int aboveEnd = r > 0 ? rowFirst[r] : 0;
            for (int i = rowFirst[r]; i < rowFirst[r + 1]; ++i) {
                const Run run = runs[i];
                int root = -1;
                // Runs of the row above in column order; the first that ends later than this run
                // may touch the next one too, so the walk stays on it.
                for (; k < aboveEnd && runs[k].start <= run.end + slack; ++k) {
                    if (runs[k].end + slack >= run.start)
                        root = root < 0 ? find(k) : join(root, find(k));
                    if (runs[k].end > run.end)
                        break;
                }
                if (root < 0) {
                    parent[i] = i;
                    boxes[i] = Box{run.start, run.end, r, r};
                } else {
                    parent[i] = root;
                    Box& b = boxes[root];
                    b.left = std::min(b.left, run.start);
                    b.right = std::max(b.right, run.end);
                    b.bottom = r;
                }
            }
        }
        // Every run's parent comes before it, so one forward pass takes each to its root.
        speck.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (parent[i] == static_cast<int>(i)) {
                const Box& b = boxes[i];
                const bool touchesEdge = b.left == 0 || b.top == 0 || b.right == cols - 1 || b.bottom == rows - 1;
                speck[i] = b.right - b.left + 1 <= kSpeckSize && b.bottom - b.top + 1 <= kSpeckSize
                           && !(holesOnly && touchesEdge);
            } else {
                parent[i] = parent[parent[i]];
            }
        }
    }

    // Whether the component of a run is a speck; after label.
    bool isSpeck(int run) const { return speck[parent[run]] != 0; }

private:
    // A component's root is its first run (of two joined roots the smaller index stays), so a
    // root's top row never changes.
    std::vector<int> parent;
    std::vector<Box> boxes;      // meaningful at the roots
    std::vector<uint8_t> speck;  // meaningful at the roots

    int find(int i)
    {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }

    // Joins two roots; returns the root of both.
    int join(int a, int b)
    {
        if (a == b)
            return a;
        if (b < a)
            std::swap(a, b);
        parent[b] = a;
        Box& into = boxes[a];
        const Box& from = boxes[b];
        into.left = std::min(into.left, from.left);
        into.right = std::max(into.right, from.right);
        into.bottom = std::max(into.bottom, from.bottom);
        return a;
    }
};

// Bit c % 64 of word c / 64 set where pixel c of the row is nonzero.
void rowBits(const uchar* p, int cols, std::vector<uint64_t>& bits)
{
    bits.assign(static_cast<size_t>((cols + 63) / 64), 0);
    int c = 0;
    for (; c + 8 <= cols; c += 8) {
        uint64_t w;
        std::memcpy(&w, p + c, sizeof(w));
        // The top bit of each byte becomes "byte nonzero"; the multiply gathers the eight top
        // bits, byte k's into bit k (little-endian load).
        w = (w | ((w & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL)) & 0x8080808080808080ULL;
        const uint64_t byte = (w * 0x0002040810204081ULL) >> 56;
        bits[c / 64] |= byte << (c % 64);
    }
    for (; c < cols; ++c)
        if (p[c] != 0)
            bits[c / 64] |= uint64_t(1) << (c % 64);
}

// The runs of set bits in a row's bits, appended in column order.
void bitRuns(const std::vector<uint64_t>& bits, int cols, std::vector<Run>& runs)
{
    // Count first, so that the runs are written in place without a capacity test each.
    int edgeCount = 0;
    uint64_t carry = 0;
    for (const uint64_t word : bits) {
        edgeCount += __builtin_popcountll(word ^ ((word << 1) | carry));
        carry = word >> 63;
    }
    const size_t first = runs.size();
    runs.resize(first + static_cast<size_t>((edgeCount + 1) / 2));
    Run* out = runs.data() + first;
    int start = -1;
    carry = 0;
    for (size_t k = 0; k < bits.size(); ++k) {
        // Bits where the row changes value against the pixel before.
        uint64_t edges = bits[k] ^ ((bits[k] << 1) | carry);
        carry = bits[k] >> 63;
        while (edges != 0) {
            const int c = static_cast<int>(k * 64) + __builtin_ctzll(edges);
            edges &= edges - 1;
            if (start < 0) {
                start = c;
            } else {
                *out++ = Run{start, c - 1};
                start = -1;
            }
        }
    }
    if (start >= 0)
        *out = Run{start, cols - 1};
}

}  // namespace

void dropNoiseSpecks(cv::Mat& binary)
{
    if (binary.empty() || binary.type() != CV_8UC1)
        return;
    // The buffers of one call: kept per thread, they would hold the largest pass's megabytes in
    // every worker thread for the life of the process.
    RunComponents bright;
    RunComponents dark;
    std::vector<uint64_t> bits;
    const int cols = binary.cols;
    const int rows = binary.rows;

    bright.clear();
    for (int r = 0; r < rows; ++r) {
        rowBits(binary.ptr<uchar>(r), cols, bits);
        bitRuns(bits, cols, bright.runs);
        bright.endRow();
    }

    // Bright 8-connected specks go dark; the dark runs are then the gaps between the bright runs
    // that stay.
    bright.label(true, false, cols);
    dark.clear();
    for (int r = 0; r < rows; ++r) {
        uchar* p = binary.ptr<uchar>(r);
        int gapStart = 0;
        for (int i = bright.rowFirst[r]; i < bright.rowFirst[r + 1]; ++i) {
            const Run& run = bright.runs[i];
            if (bright.isSpeck(i)) {
                std::memset(p + run.start, 0, static_cast<size_t>(run.end - run.start + 1));
                continue;
            }
            if (run.start > gapStart)
                dark.runs.push_back(Run{gapStart, run.start - 1});
            gapStart = run.end + 1;
        }
        if (gapStart < cols)
            dark.runs.push_back(Run{gapStart, cols - 1});
        dark.endRow();
    }

    // Dark 4-connected holes go bright; dark regions that reach the edge are no holes.
    dark.label(false, true, cols);
    for (int r = 0; r < rows; ++r) {
        uchar* p = binary.ptr<uchar>(r);
        for (int i = dark.rowFirst[r]; i < dark.rowFirst[r + 1]; ++i) {
            if (!dark.isSpeck(i))
                continue;
            const Run& run = dark.runs[i];
            std::memset(p + run.start, 255, static_cast<size_t>(run.end - run.start + 1));
        }
    }
}
