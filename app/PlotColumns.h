#pragma once
// One series' points folded into pixel columns a fixed number of seconds wide,
// counted from the epoch so a column stays the same as the plot slides: per
// column its first, lowest, highest and last point, and its first point beyond
// a limit. Extended as points come, so a repaint walks columns, not points.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

struct PlotPoint {
    double at = 0.0; // seconds since the epoch
    double value = 0.0;
};

struct PlotLimits {
    std::optional<double> lower;
    std::optional<double> upper;

    [[nodiscard]] bool beyond(double value) const {
        return (upper && value > *upper) || (lower && value < *lower);
    }
    friend bool operator==(const PlotLimits&, const PlotLimits&) = default;
};

struct PlotColumn {
    int64_t index = 0;
    PlotPoint first, low, high, last;
    std::optional<PlotPoint> beyond;
};

class PlotColumns {
public:
    using Columns = std::deque<PlotColumn>;

    // Forgets every column; the next fold starts again, seconds wide each.
    void reset(double seconds);
    [[nodiscard]] double seconds() const { return m_seconds; }
    [[nodiscard]] int64_t indexOf(double at) const;

    // Folds in the points after those folded already (points oldest first).
    void fold(const std::deque<PlotPoint>& points, const PlotLimits& limits);
    // count points were dropped from the front of points.
    void forget(size_t count, const std::deque<PlotPoint>& points, const PlotLimits& limits);

    [[nodiscard]] const Columns& columns() const { return m_columns; }
    // The first column whose index is index or later.
    [[nodiscard]] Columns::const_iterator from(int64_t index) const;

private:
    void add(PlotColumn& column, const PlotPoint& point, const PlotLimits& limits) const;

    double m_seconds = 1.0;
    size_t m_folded = 0;
    Columns m_columns;
};
