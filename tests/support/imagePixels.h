#pragma once
// Counting the pixels of a colour in a picture of a graph or of the window,
// to judge what a person would see there.

#include <QImage>

#include <algorithm>

namespace imagetest
{

// How many columns (Qt::Horizontal) or rows (Qt::Vertical) of the picture hold
// a pixel the test accepts somewhere.
template <typename ColourTest>
int linesWith(const QImage &picture, ColourTest colour, Qt::Orientation across)
{
    const int outer = across == Qt::Horizontal ? picture.width() : picture.height();
    const int inner = across == Qt::Horizontal ? picture.height() : picture.width();
    int count = 0;
    for (int i = 0; i < outer; ++i)
        for (int j = 0; j < inner; ++j)
            if (colour(across == Qt::Horizontal ? picture.pixel(i, j) : picture.pixel(j, i))) {
                ++count;
                break;
            }
    return count;
}

// The most accepted pixels in one row: a horizontal line's length, also where
// other curves cross it.
template <typename ColourTest> int widestRow(const QImage &picture, ColourTest colour)
{
    int widest = 0;
    for (int y = 0; y < picture.height(); ++y) {
        int count = 0;
        for (int x = 0; x < picture.width(); ++x)
            count += colour(picture.pixel(x, y));
        widest = std::max(widest, count);
    }
    return widest;
}

} // namespace imagetest
