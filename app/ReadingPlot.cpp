/*
 * Plots several series over a time span, drawing from pixel columns and keeping the bands and
 * lines in an image between repaints. m_series and m_columns run in parallel by index, so both
 * grow and clear together. Changes that cannot be patched set m_layer.valid to false, while an
 * ordinary append only records the earliest time touched; paintEvent folds new points, then
 * slides, patches or redraws the image. Calls to append, addSeries and forgetBefore ask for no
 * repaint, so showSpan or another updating call has to follow.
 */
#include "ReadingPlot.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int MARK = 5; // pixels: a mark's size, and the least gap between two
constexpr int DASH = 6; // pixels: the period of Qt::DashLine at width 1
constexpr int BLUR = 2; // pixels an antialiased line reaches beyond its column
constexpr int BAND_ALPHA = 40;

PlotLimits LimitsOf(const PlotSeries& s) {
    return {s.lower, s.upper};
}

} // namespace

ReadingPlot::ReadingPlot(QString title, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)) {
    setMinimumSize(240, 120);
    // This tells Qt that every pixel gets painted here, so paintEvent must fill the whole widget
    // before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ReadingPlot::plot(std::vector<PlotSeries> series, double end, double span, QString unit) {
    m_series = std::move(series);
    for (PlotSeries& s : m_series)
        std::stable_sort(s.points.begin(), s.points.end(),
                         [](const PlotPoint& a, const PlotPoint& b) { return a.at < b.at; });
    // New columns have folded nothing, so the next repaint takes in every point.
    m_columns.assign(m_series.size(), PlotColumns());
    m_layer.valid = false;
    showSpan(end, span, std::move(unit));
}

void ReadingPlot::showSpan(double end, double span, QString unit) {
    m_end = end;
    m_span = span;
    m_unit = std::move(unit);
    update();
}

size_t ReadingPlot::addSeries(QString name) {
    PlotSeries s;
    s.name = std::move(name);
    m_series.push_back(std::move(s));
    m_columns.emplace_back();
    return m_series.size() - 1;
}

// Keeps the earliest time since the last repaint, so several appends cost a single patch reaching
// from there to the right edge.
void ReadingPlot::changedSince(double at) {
    m_changedSince = m_changedSince ? std::min(*m_changedSince, at) : at;
}

void ReadingPlot::append(size_t series, PlotPoint point) {
    PlotSeries& s = m_series.at(series);
    if (!s.points.empty() && point.at < s.points.back().at) {
        // A clock stepped back: kept in time order, this series folded again.
        s.points.insert(
            std::upper_bound(s.points.begin(), s.points.end(), point,
                             [](const PlotPoint& a, const PlotPoint& b) { return a.at < b.at; }),
            point);
        // The point may land among those already folded, where a running count cannot see it.
        m_columns[series].reset(m_columns[series].seconds());
        m_layer.valid = false;
        return;
    }
    // The line from the point before to this one is new.
    if (s.shown)
        changedSince(s.points.empty() ? point.at : s.points.back().at);
    s.points.push_back(point);
}

void ReadingPlot::forgetBefore(size_t series, double at) {
    PlotSeries& s = m_series.at(series);
    size_t count = 0;
    while (!s.points.empty() && s.points.front().at < at) {
        // Points left of the layer's first column were not drawn.
        if (s.shown && m_layer.valid &&
            std::floor(s.points.front().at / m_layer.seconds) >=
                static_cast<double>(m_layer.firstColumn))
            m_layer.valid = false;
        s.points.pop_front();
        ++count;
    }
    // Runs after the points are gone, since forget compares its columns with the oldest one left.
    if (count > 0)
        m_columns[series].forget(count, s.points, LimitsOf(s));
}

// Colour and visibility do not enter the folding, so the columns stay and only the image is drawn
// again. Hidden series go on being folded, ready to be shown.
void ReadingPlot::setStyle(size_t series, const QColor& color, bool shown) {
    PlotSeries& s = m_series.at(series);
    if (s.color == color && s.shown == shown)
        return;
    s.color = color;
    s.shown = shown;
    m_layer.valid = false;
    update();
}

void ReadingPlot::setLimits(size_t series, std::optional<double> lower, std::optional<double> upper,
                            double hysteresis) {
    PlotSeries& s = m_series.at(series);
    if (s.lower == lower && s.upper == upper && s.hysteresis == hysteresis)
        return;
    s.lower = lower;
    s.upper = upper;
    s.hysteresis = hysteresis;
    // Which points are beyond a limit changed.
    m_columns[series].reset(m_columns[series].seconds());
    m_layer.valid = false;
    update();
}

void ReadingPlot::clear() {
    m_series.clear();
    m_columns.clear();
    m_layer.valid = false;
    m_changedSince.reset();
    update();
}

// Counts all stored points of the shown series, inside the visible span or not. The marks are
// thinned out, so this can be more than the marks on the plot.
size_t ReadingPlot::crossings() const {
    size_t count = 0;
    for (const PlotSeries& s : m_series)
        if (s.shown)
            for (const PlotPoint& p : s.points)
                if (LimitsOf(s).beyond(p.value))
                    ++count;
    return count;
}

void ReadingPlot::drawLayer(double low, double high, int64_t firstColumn, int columns) {
    // Clears the full image, then draws columns 0 to columns; the fields set here are what
    // paintEvent compares to decide whether the image still holds.
    m_layer.image.fill(Qt::transparent);
    m_layer.low = low;
    m_layer.high = high;
    m_layer.firstColumn = firstColumn;
    m_layer.valid = true;
    drawLayerColumns(0, columns, low, high, firstColumn);
}

// Draws the bands and lines again between the pixel columns from and to of the
// layer. Each column's first, lowest, highest and last point in time order: the
// line looks the same as through every point, at a cost set by the width.
void ReadingPlot::drawLayerColumns(int from, int to, double low, double high, int64_t firstColumn) {
    if (from >= to)
        return;
    // The painter works in logical units, so one column is one unit wide at any pixel ratio.
    const QSizeF size = m_layer.image.deviceIndependentSize();
    const double seconds = m_layer.seconds;
    // Fractions are kept, so a point sits inside its column: with 2 s columns and firstColumn 201,
    // a time of 405 gives 202.5 - 201 = 1.5.
    const auto x = [&](double at) { return at / seconds - static_cast<double>(firstColumn); };
    const auto y = [&](double value) {
        // With low 20, high 30 and a height of 100, the value 25 lands at 50 and 30 at 0, the top.
        return size.height() - (value - low) / (high - low) * size.height();
    };
    QPainter painter(&m_layer.image);
    const QRectF region(from, 0, to - from, size.height());
    painter.setClipRect(region);
    // Source mode replaces pixels; under SourceOver a transparent fill would change nothing and
    // the old lines would remain.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(region, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The limits: the hysteresis inside each limit as a band, the limit as its
    // edge, dashed from the epoch on so the dashes slide with the time.
    for (const PlotSeries& s : m_series) {
        if (!s.shown)
            continue;
        QColor band = s.color;
        band.setAlpha(BAND_ALPHA);
        QPen edge(s.color, 1, Qt::DashLine);
        // The offset depends on the absolute column, so a patch continues the dashes already
        // beside it: column 110 gives 110 % 6 = 2. The second modulo keeps it from 0 to 5 for
        // negative columns too, as -1 becomes 5.
        edge.setDashOffset(static_cast<double>(((firstColumn + from) % DASH + DASH) % DASH));
        const auto drawBand = [&](double limit, double inner) {
            const double top = y(std::max(limit, inner));
            const double bottom = y(std::min(limit, inner));
            // With no hysteresis the band would have no height, so it gets at least one pixel.
            painter.fillRect(QRectF(from, top, to - from, std::max(bottom - top, 1.0)), band);
            painter.setPen(edge);
            painter.drawLine(QPointF(from, y(limit)), QPointF(to, y(limit)));
        };
        if (s.upper)
            drawBand(*s.upper, *s.upper - s.hysteresis);
        if (s.lower)
            drawBand(*s.lower, *s.lower + s.hysteresis);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    std::vector<QPointF> line;
    for (size_t i = 0; i < m_series.size(); ++i) {
        const PlotSeries& s = m_series[i];
        if (!s.shown)
            continue;
        const PlotColumns& columns = m_columns[i];
        const auto shown = columns.from(firstColumn);
        // One column more on each side: the lines that cross into the region.
        auto begin = columns.from(std::max(firstColumn, firstColumn + from - BLUR));
        // Steps back one column for the line entering the region, but never past the first column
        // shown, so a full draw and a patch start the line at the same point.
        if (begin != shown)
            --begin;
        auto end = columns.from(firstColumn + to + BLUR);
        if (end != columns.columns().end())
            ++end;
        line.clear();
        for (auto c = begin; c != end; ++c) {
            std::array<PlotPoint, 4> keep = {c->first, c->low, c->high, c->last};
            std::sort(keep.begin(), keep.end(),
                      [](const PlotPoint& a, const PlotPoint& b) { return a.at < b.at; });
            // A column with a single point holds it four times; skipping equal neighbours leaves
            // one vertex.
            for (size_t k = 0; k < keep.size(); ++k)
                if (k == 0 || keep[k].at != keep[k - 1].at || keep[k].value != keep[k - 1].value)
                    line.emplace_back(x(keep[k].at), y(keep[k].value));
        }
        QPen pen(s.color, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(line.data(), static_cast<int>(line.size()));
    }
}

void ReadingPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();
    const QRect area = rect().adjusted(metrics.horizontalAdvance(QStringLiteral("-000.0")) + 8,
                                       textHeight + 4, -8, -textHeight - 4);
    painter.setPen(palette().text().color());
    painter.drawText(QPointF(4, textHeight),
                     m_title + QStringLiteral(" (") + m_unit + QLatin1Char(')'));
    if (area.width() < 10 || area.height() < 10)
        return;

    // One pixel column is a fixed number of seconds from the epoch on; the plot
    // ends with the column of its end.
    const int width = area.width();
    // A new span or width changes this value, which makes every series fold from the start and the
    // image be redrawn.
    const double seconds = m_span / width;
    for (size_t i = 0; i < m_series.size(); ++i) {
        if (m_columns[i].seconds() != seconds)
            m_columns[i].reset(seconds);
        m_columns[i].fold(m_series[i].points, LimitsOf(m_series[i]));
    }
    // For a 600 s span on 300 pixels a column is 2 s; an end of 1000 lies in column 500, so the
    // first is 500 + 1 - 300 = 201 and 500 is the last of the 300.
    const int64_t firstColumn = static_cast<int64_t>(std::floor(m_end / seconds)) + 1 - width;

    // The range and the marks from the columns shown.
    double low = INFINITY;
    double high = -INFINITY;
    std::vector<PlotPoint> beyond;
    for (size_t i = 0; i < m_series.size(); ++i) {
        const PlotSeries& s = m_series[i];
        if (!s.shown)
            continue;
        // Starting MARK columns back lets the first column shown carry a mark. Later ones need a
        // gap of five: of columns 10, 12 and 15, the marks go on 10 and 15.
        int64_t lastMark = firstColumn - MARK;
        const PlotColumns::Columns& all = m_columns[i].columns();
        for (auto c = m_columns[i].from(firstColumn); c != all.end(); ++c) {
            low = std::min(low, c->low.value);
            high = std::max(high, c->high.value);
            if (c->beyond && c->index - lastMark >= MARK) {
                beyond.push_back(*c->beyond);
                lastMark = c->index;
            }
        }
        // Limits widen the range, so their lines stay in view even when the readings are far from
        // them.
        for (const auto& limit : {s.lower, s.upper})
            if (limit) {
                low = std::min(low, *limit);
                high = std::max(high, *limit);
            }
    }
    // No shown series has a column or a limit in view, so a plain range stands in.
    if (!std::isfinite(low)) {
        low = 0.0;
        high = 1.0;
    }
    // At least 0.5 each way: 20 to 30 becomes 19 to 31, and a flat 25 becomes 24.5 to 25.5, which
    // also keeps the division in y from being by zero.
    const double margin = std::max((high - low) * 0.1, 0.5);
    low -= margin;
    high += margin;

    painter.setPen(palette().mid().color());
    painter.drawRect(QRectF(area));
    painter.setPen(palette().text().color());
    painter.drawText(QPointF(2, area.top() + textHeight / 2.0), QString::number(high, 'f', 1));
    painter.drawText(QPointF(2, area.bottom() + 1), QString::number(low, 'f', 1));

    // The bands and lines: kept from the last repaint where they still hold.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::lround(width * ratio)),
                       static_cast<int>(std::lround(area.height() * ratio)));
    const int64_t slide = firstColumn - m_layer.firstColumn;
    // The image can be reused only at the same size, pixel ratio, range and column width, and when
    // time moved forward by less than the plot's width. Sliding copies whole device pixels, so at
    // a ratio such as 1.5, where one column is not a whole number of them, any slide means a full
    // redraw.
    const bool kept = m_layer.valid && m_layer.image.size() == pixels &&
                      m_layer.image.devicePixelRatio() == ratio && m_layer.low == low &&
                      m_layer.high == high && m_layer.seconds == seconds && slide >= 0 &&
                      slide < width && (slide == 0 || ratio == std::floor(ratio));
    if (!kept) {
        if (m_layer.image.size() != pixels) {
            m_layer.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_layer.image.setDevicePixelRatio(ratio);
        }
        m_layer.seconds = seconds;
        drawLayer(low, high, firstColumn, width);
    } else {
        if (slide > 0) {
            // Time went on by whole columns: what was drawn moves left.
            const int by = static_cast<int>(slide * static_cast<int64_t>(ratio));
            // Four bytes make a pixel in this image format. A slide of 3 columns at ratio 2 moves
            // each row by 6 pixels, or 24 bytes; source and target overlap, hence memmove.
            const int bytes = (pixels.width() - by) * 4;
            for (int row = 0; row < pixels.height(); ++row) {
                uchar* line = m_layer.image.scanLine(row);
                std::memmove(line, line + by * 4, static_cast<size_t>(bytes));
            }
            // Set before the patches below, which work in columns counted from the new first one.
            m_layer.firstColumn = firstColumn;
            // Each line starts at its first point shown: what led to it goes.
            int64_t left = BLUR;
            for (size_t i = 0; i < m_series.size(); ++i) {
                const auto first = m_columns[i].from(firstColumn);
                if (m_series[i].shown && first != m_columns[i].columns().end())
                    left = std::max(left, first->index - firstColumn + 1 + BLUR);
            }
            drawLayerColumns(0, static_cast<int>(std::min<int64_t>(left, width)), low, high,
                             firstColumn);
            // The columns the slide uncovered at the right, and BLUR more, where the smoothed line
            // end drawn before has to join the new part.
            drawLayerColumns(width - static_cast<int>(slide) - BLUR, width, low, high, firstColumn);
        }
        if (m_changedSince) {
            // Starts BLUR columns early, since the smoothed line spills to the left of the point
            // it starts from.
            const int64_t changed =
                static_cast<int64_t>(std::floor(*m_changedSince / seconds)) - firstColumn - BLUR;
            if (changed < width)
                drawLayerColumns(static_cast<int>(std::max<int64_t>(changed, 0)), width, low, high,
                                 firstColumn);
        }
    }
    // Cleared on both paths, as a full redraw has taken in the appended points too.
    m_changedSince.reset();
    painter.drawImage(area.topLeft(), m_layer.image);

    // Where a reading is beyond a limit: one mark a few pixels apart at most.
    painter.setClipRect(area);
    // Whole pixels: filled as spans, without a path.
    std::vector<QRect> marks;
    marks.reserve(beyond.size());
    // The same mapping as in drawLayerColumns, moved by the area's corner because the marks go
    // straight onto the widget. They are drawn at each repaint and never enter the kept image, so
    // sliding it cannot smear them.
    const auto x = [&](double at) {
        return area.left() + (at / seconds - static_cast<double>(firstColumn));
    };
    const auto y = [&](double value) {
        return area.top() + area.height() - (value - low) / (high - low) * area.height();
    };
    // Half the mark's size is taken off each coordinate, so the square is centred on the reading.
    for (const PlotPoint& p : beyond)
        marks.emplace_back(static_cast<int>(std::lround(x(p.at) - MARK / 2.0)),
                           static_cast<int>(std::lround(y(p.value) - MARK / 2.0)), MARK, MARK);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawRects(marks.data(), static_cast<int>(marks.size()));
}
