// The readings plot draws fewer points than it holds: what it draws must still
// show every spike and dip, and mark readings beyond a limit. It keeps what it
// drew between repaints: fed a sample at a time, it must draw what a plot given
// everything at once draws.

#include "AppTestSupport.h"

#include "ReadingPlot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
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

// Pixels whose colour differs by more than a rounding between two images.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
                std::abs(p.blue() - q.blue()) > 2)
                ++count;
        }
    return count;
}

QImage DrawnAt(ReadingPlot& plot, QSize size) {
    plot.resize(size);
    QImage image(plot.size(), QImage::Format_RGB32);
    plot.render(&image);
    return image;
}

// The same series drawn by a plot that never drew before.
QImage Afresh(const ReadingPlot& live, double end, double span, QSize size) {
    ReadingPlot fresh(QStringLiteral("t"));
    fresh.plot(live.series(), end, span, QStringLiteral("°C"));
    return DrawnAt(fresh, size);
}

// Two modules at one sample a second: slow waves across the limits 18 and 22.
PlotPoint WaveOf(size_t module, int second) {
    return {1000.0 + second, 20.0 + 4.0 * std::sin(second / 40.0 + 2.0 * module)};
}

class LivePlot : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t m = 0; m < 2; ++m) {
            (void)live.addSeries(QString::number(m));
            live.setStyle(m, m == 0 ? QColor(0, 0, 255) : QColor(0, 160, 0), true);
            live.setLimits(m, 18.0, 22.0, 0.5);
        }
    }
    // Seconds from up to to, each module's sample, older than span forgotten; a
    // repaint every few seconds, as the window repaints while samples come.
    void Feed(int from, int to, double span, int repaintEvery) {
        for (int t = from; t < to; ++t) {
            for (size_t m = 0; m < 2; ++m) {
                live.append(m, WaveOf(m, t));
                live.forgetBefore(m, 1000.0 + t - span);
            }
            live.showSpan(1000.0 + t, span, QStringLiteral("°C"));
            if (t % repaintEvery == 0)
                (void)DrawnAt(live, size);
        }
        end = 1000.0 + to - 1;
    }
    void ExpectAsAfresh(double span, const char* when) {
        const QImage drawn = DrawnAt(live, size);
        EXPECT_EQ(Differing(drawn, Afresh(live, end, span, size)), 0) << when;
        EXPECT_GE(RowsWith(drawn, Blue).top, 0) << when;
    }

    QApplication& app = TestApp(); // before the widget
    ReadingPlot live{QStringLiteral("t")};
    QSize size{600, 200};
    double end = 0.0;
};

TEST_F(LivePlot, FedASampleAtATimeItDrawsWhatAFreshPlotDraws) {
    // The window slides by a column or more between repaints, and by less.
    Feed(0, 900, 600.0, 7);
    ExpectAsAfresh(600.0, "sliding, repainted every 7 s");
    Feed(900, 1000, 600.0, 1);
    ExpectAsAfresh(600.0, "repainted every second");
    EXPECT_GT(live.crossings(), 0u);
    // Samples the window forgets are gone from the plot.
    EXPECT_GE(live.series()[0].points.front().at, end - 600.0);

    // A spike after a repaint is drawn, and marked beyond the limit.
    const int topBefore = RowsWith(DrawnAt(live, size), Blue).top;
    live.append(0, {end + 1.0, 40.0});
    live.showSpan(end + 1.0, 600.0, QStringLiteral("°C"));
    end += 1.0;
    const QImage spiked = DrawnAt(live, size);
    EXPECT_LT(RowsWith(spiked, Blue).top, topBefore);
    EXPECT_LE(RowsWith(spiked, Red).top, RowsWith(spiked, Blue).top + 3);
    ExpectAsAfresh(600.0, "after the spike");

    // A clock that steps back: the point takes its place in time.
    live.append(1, {end - 30.5, 10.0});
    ExpectAsAfresh(600.0, "a point older than the last");
}

TEST_F(LivePlot, ASpanChangeAResizeNewLimitsAHiddenSeriesAndClearDrawAfresh) {
    Feed(0, 3700, 3600.0, 60);
    ExpectAsAfresh(3600.0, "an hour");
    live.showSpan(end, 600.0, QStringLiteral("°C"));
    ExpectAsAfresh(600.0, "ten minutes");
    live.showSpan(end, 60.0, QStringLiteral("°C"));
    ExpectAsAfresh(60.0, "a minute");
    size = {800, 300};
    ExpectAsAfresh(60.0, "resized");
    size = {300, 150};
    ExpectAsAfresh(60.0, "smaller");

    // Limits that come later: now the readings above 21 are beyond.
    live.setLimits(0, 17.0, 21.0, 1.0);
    ExpectAsAfresh(60.0, "new limits");
    live.setStyle(0, QColor(0, 0, 255), false);
    const QImage hidden = DrawnAt(live, size);
    EXPECT_EQ(RowsWith(hidden, Blue).top, -1);
    EXPECT_EQ(Differing(hidden, Afresh(live, end, 60.0, size)), 0);
    live.setStyle(0, QColor(0, 0, 255), true);
    ExpectAsAfresh(60.0, "shown again");

    live.clear();
    EXPECT_TRUE(live.series().empty());
    const QImage cleared = DrawnAt(live, size);
    EXPECT_EQ(RowsWith(cleared, Blue).top, -1);
    EXPECT_EQ(RowsWith(cleared, Red).top, -1);
}

TEST_F(LivePlot, AsTimePassesWhatLeavesTheSpanIsNoLongerDrawn) {
    // The other module's limits, far apart, hold the scale still.
    live.setLimits(0, std::nullopt, std::nullopt, 0.0);
    live.setLimits(1, 0.0, 100.0, 0.0);
    Feed(0, 100, 60.0, 1);
    live.append(0, {end + 1.0, 40.0});
    end += 1.0;
    live.showSpan(end, 60.0, QStringLiteral("°C"));
    const int spike = RowsWith(DrawnAt(live, size), Blue).top;
    // Thirty seconds on, the spike is still in the minute; seventy on, it is not.
    for (int t = 1; t <= 70; ++t) {
        live.append(0, WaveOf(0, static_cast<int>(end - 1000.0) + 1));
        end += 1.0;
        live.showSpan(end, 60.0, QStringLiteral("°C"));
        const QImage drawn = DrawnAt(live, size);
        if (t == 30) {
            EXPECT_EQ(RowsWith(drawn, Blue).top, spike);
        }
        if (t == 70) {
            EXPECT_GT(RowsWith(drawn, Blue).top, spike + 10);
            EXPECT_EQ(Differing(drawn, Afresh(live, end, 60.0, size)), 0);
        }
    }
}

} // namespace
} // namespace velqor::apptest
