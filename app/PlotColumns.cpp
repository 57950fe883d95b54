/*
 * Folds a time-ordered deque of points into columns, one for each index that holds points, so gaps
 * in time make no column. m_folded counts the points at the deque's front already taken, and fold
 * goes on from there. After points leave the front, forget must run before the next fold, or that
 * count would skip points not yet read.
 */
#include "PlotColumns.h"

#include <algorithm>
#include <cmath>

void PlotColumns::reset(double seconds) {
    m_seconds = seconds;
    m_folded = 0;
    m_columns.clear();
}

int64_t PlotColumns::indexOf(double at) const {
    // With columns 0.5 s wide, 10.7 gives 21.4 and so index 21, which covers 10.5 up to 11.0.
    return static_cast<int64_t>(std::floor(at / m_seconds));
}

void PlotColumns::add(PlotColumn& column, const PlotPoint& point, const PlotLimits& limits) const {
    if (point.value < column.low.value)
        column.low = point;
    if (point.value > column.high.value)
        column.high = point;
    column.last = point;
    if (!column.beyond && limits.beyond(point.value))
        column.beyond = point;
}

void PlotColumns::fold(const std::deque<PlotPoint>& points, const PlotLimits& limits) {
    for (; m_folded < points.size(); ++m_folded) {
        const PlotPoint& p = points[m_folded];
        const int64_t index = indexOf(p.at);
        if (m_columns.empty() || m_columns.back().index != index) {
            PlotColumn column{index, p, p, p, p, std::nullopt};
            if (limits.beyond(p.value))
                column.beyond = p;
            m_columns.push_back(column);
        } else {
            add(m_columns.back(), p, limits);
        }
    }
}

void PlotColumns::forget(size_t count, const std::deque<PlotPoint>& points,
                         const PlotLimits& limits) {
    // The caller dropped points never folded, or has none left, so the count cannot simply be
    // shifted.
    if (count > m_folded || points.empty()) {
        reset(m_seconds);
        return;
    }
    m_folded -= count;
    const PlotPoint& oldest = points.front();
    while (!m_columns.empty() && m_columns.front().last.at < oldest.at)
        m_columns.pop_front();
    if (m_columns.empty() || m_columns.front().first.at >= oldest.at)
        return;
    // The oldest column lost some of its points: fold again what is left of it.
    const int64_t index = m_columns.front().index;
    PlotColumn column{index, oldest, oldest, oldest, oldest, std::nullopt};
    if (limits.beyond(oldest.value))
        column.beyond = oldest;
    // Stops at m_folded: points not folded yet are left for the next fold, which would otherwise
    // take them twice.
    for (size_t i = 1; i < std::min(points.size(), m_folded) && indexOf(points[i].at) == index; ++i)
        add(column, points[i], limits);
    m_columns.front() = column;
}

PlotColumns::Columns::const_iterator PlotColumns::from(int64_t index) const {
    return std::lower_bound(m_columns.begin(), m_columns.end(), index,
                            [](const PlotColumn& c, int64_t i) { return c.index < i; });
}
