// The readings plot draws fewer points than it holds: what it draws must still
// show every spike and dip, and mark readings beyond a limit.

#include "AppTestSupport.h"

#include "ReadingPlot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace velqor::apptest {
namespace {

struct Rows {
    int top = -1;    // the highest row a pixel of the colour is on
    int bottom = -1; // the lowest
};

template <typename Match> Rows RowsWith(const QImage& image, const Match& match) {
    Rows rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y))) {
                if (rows.top < 0)
                    rows.top = y;
                rows.bottom = y;
            }
    return rows;
}

bool Blue(const QColor& c) {
    return c.blue() > 180 && c.red() < 90 && c.green() < 90;
}

bool Red(const QColor& c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// An hour at one sample a second, flat at 20 but for one spike and one dip.
PlotSeries HourWithSpikeAndDip(std::optional<double> upper) {
    PlotSeries series;
    series.name = QStringLiteral("m");
    series.color = QColor(0, 0, 255);
    series.upper = upper;
    for (int s = 0; s < 3600; ++s)
        series.points.push_back({1000.0 + s, s == 1800 ? 30.0 : s == 2700 ? 10.0 : 20.0});
    return series;
}

QImage Drawn(ReadingPlot& plot) {
    plot.resize(600, 200);
    QImage image(plot.size(), QImage::Format_RGB32);
    plot.render(&image);
    return image;
}

TEST(ReadingPlot, AnHourOfSamplesKeepsItsSpikeAndDipAndMarksWhatIsBeyondALimit) {
    TestApp();
    ReadingPlot flat(QStringLiteral("t"));
    PlotSeries only = HourWithSpikeAndDip(std::nullopt);
    for (PlotPoint& p : only.points)
        p.value = 20.0;
    only.points.front().value = 10.0; // the same range as below
    only.points.back().value = 30.0;
    flat.plot({only}, 4600.0, 3600.0, QStringLiteral("°C"));
    const Rows level = RowsWith(Drawn(flat), Blue);

    ReadingPlot plot(QStringLiteral("t"));
    plot.plot({HourWithSpikeAndDip(std::nullopt)}, 4600.0, 3600.0, QStringLiteral("°C"));
    const QImage image = Drawn(plot);
    const Rows line = RowsWith(image, Blue);
    ASSERT_GE(level.top, 0);
    ASSERT_GE(line.top, 0);
    // The spike and the dip reach as far as the ends of the flat line's range.
    EXPECT_LE(line.top, level.top + 1);
    EXPECT_GE(line.bottom, level.bottom - 1);
    EXPECT_EQ(RowsWith(image, Red).top, -1); // no limit, no mark

    ReadingPlot limited(QStringLiteral("t"));
    limited.plot({HourWithSpikeAndDip(25.0)}, 4600.0, 3600.0, QStringLiteral("°C"));
    const Rows marks = RowsWith(Drawn(limited), Red);
    ASSERT_GE(marks.top, 0);
    // Only the spike is beyond 25: one mark, at its height.
    EXPECT_LE(marks.bottom - marks.top, 6);
    EXPECT_LE(marks.top, line.top + 3);
    EXPECT_EQ(limited.crossings(), 1u);
}

} // namespace
} // namespace velqor::apptest
