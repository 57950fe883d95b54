#include "ReadingPlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

ReadingPlot::ReadingPlot(QString title, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)) {
    setMinimumSize(240, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ReadingPlot::plot(std::vector<PlotSeries> series, double end, double span, QString unit) {
    m_series = std::move(series);
    m_end = end;
    m_span = span;
    m_unit = std::move(unit);
    update();
}

size_t ReadingPlot::crossings() const {
    size_t count = 0;
    for (const PlotSeries& s : m_series)
        for (const PlotPoint& p : s.points)
            if ((s.upper && p.value > *s.upper) || (s.lower && p.value < *s.lower))
                ++count;
    return count;
}

namespace {

struct Decimated {
    std::vector<QPointF> line;
    std::vector<QRectF> marks;
};

// An hour of samples has more points than the plot has pixel columns: per
// column the line keeps its first, lowest, highest and last point, in time
// order, so it looks the same at a cost set by the width and not the span.
template <typename X, typename Y>
Decimated Decimate(const PlotSeries& s, double begin, const X& x, const Y& y) {
    Decimated out;
    constexpr double MARK = 5.0;
    const auto beyond = [&](double v) {
        return (s.upper && v > *s.upper) || (s.lower && v < *s.lower);
    };
    double lastMark = -INFINITY;
    size_t i = 0;
    while (i < s.points.size() && s.points[i].at < begin)
        ++i;
    while (i < s.points.size()) {
        const double column = std::floor(x(s.points[i].at));
        size_t first = i, low = i, high = i, last = i;
        std::optional<size_t> crossing;
        for (; i < s.points.size() && std::floor(x(s.points[i].at)) == column; ++i) {
            const double v = s.points[i].value;
            if (v < s.points[low].value)
                low = i;
            if (v > s.points[high].value)
                high = i;
            last = i;
            if (beyond(v) && !crossing)
                crossing = i;
        }
        size_t keep[] = {first, low, high, last};
        std::sort(std::begin(keep), std::end(keep));
        const size_t* end = std::unique(std::begin(keep), std::end(keep));
        for (const size_t* k = keep; k != end; ++k)
            out.line.emplace_back(x(s.points[*k].at), y(s.points[*k].value));
        if (crossing && column - lastMark >= MARK) {
            const QPointF at(x(s.points[*crossing].at), y(s.points[*crossing].value));
            out.marks.emplace_back(at.x() - MARK / 2, at.y() - MARK / 2, MARK, MARK);
            lastMark = column;
        }
    }
    return out;
}

} // namespace

void ReadingPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();
    const QRectF area =
        QRectF(rect()).adjusted(metrics.horizontalAdvance(QStringLiteral("-000.0")) + 8,
                                textHeight + 4, -8, -textHeight - 4);
    painter.setPen(palette().text().color());
    painter.drawText(QPointF(4, textHeight),
                     m_title + QStringLiteral(" (") + m_unit + QLatin1Char(')'));
    if (area.width() < 10 || area.height() < 10)
        return;

    const double begin = m_end - m_span;
    double low = INFINITY;
    double high = -INFINITY;
    for (const PlotSeries& s : m_series) {
        for (const PlotPoint& p : s.points)
            if (p.at >= begin) {
                low = std::min(low, p.value);
                high = std::max(high, p.value);
            }
        for (const auto& limit : {s.lower, s.upper})
            if (limit) {
                low = std::min(low, *limit);
                high = std::max(high, *limit);
            }
    }
    if (!std::isfinite(low)) {
        low = 0.0;
        high = 1.0;
    }
    const double margin = std::max((high - low) * 0.1, 0.5);
    low -= margin;
    high += margin;
    const auto x = [&](double at) { return area.left() + (at - begin) / m_span * area.width(); };
    const auto y = [&](double value) {
        return area.bottom() - (value - low) / (high - low) * area.height();
    };

    painter.setPen(palette().mid().color());
    painter.drawRect(area);
    painter.setPen(palette().text().color());
    painter.drawText(QPointF(2, area.top() + textHeight / 2.0), QString::number(high, 'f', 1));
    painter.drawText(QPointF(2, area.bottom()), QString::number(low, 'f', 1));
    painter.setClipRect(area);

    // The limits: the hysteresis inside each limit as a band, the limit as its edge.
    for (const PlotSeries& s : m_series) {
        QColor band = s.color;
        band.setAlpha(40);
        const auto drawBand = [&](double limit, double inner) {
            const double top = y(std::max(limit, inner));
            const double bottom = y(std::min(limit, inner));
            painter.fillRect(QRectF(area.left(), top, area.width(), std::max(bottom - top, 1.0)),
                             band);
            painter.setPen(QPen(s.color, 1, Qt::DashLine));
            painter.drawLine(QPointF(area.left(), y(limit)), QPointF(area.right(), y(limit)));
        };
        if (s.upper)
            drawBand(*s.upper, *s.upper - s.hysteresis);
        if (s.lower)
            drawBand(*s.lower, *s.lower + s.hysteresis);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    for (const PlotSeries& s : m_series) {
        const Decimated drawn = Decimate(s, begin, x, y);
        QPen line(s.color, 1);
        line.setCosmetic(true);
        painter.setPen(line);
        painter.drawPolyline(drawn.line.data(), static_cast<int>(drawn.line.size()));
        // Where a reading is beyond a limit: one mark a few pixels apart at most.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawRects(drawn.marks.data(), static_cast<int>(drawn.marks.size()));
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing);
    }
}
