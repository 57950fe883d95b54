#pragma once
// A small plot of one quantity over time: a line per module, the module's
// limits as bands (the hysteresis inside each limit), and a mark where readings
// are beyond a limit (one every few pixels). Painted with QPainter; no chart
// library.
//
// The plot keeps its series and what it drew between repaints: points fold into
// pixel columns as they come, and the bands and lines are kept as an image that
// slides with the time and is drawn again only where points came in, so a
// repaint costs what changed, not the hour of points it shows.

#include "PlotColumns.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

struct PlotSeries {
    QString name;
    QColor color;
    std::deque<PlotPoint> points; // oldest first
    std::optional<double> lower;  // the limits, once known
    std::optional<double> upper;
    double hysteresis = 0.0;
    bool shown = true;
};

class ReadingPlot : public QWidget {
    Q_OBJECT
public:
    explicit ReadingPlot(QString title, QWidget* parent = nullptr);

    // Replaces every series and shows the span seconds up to end.
    void plot(std::vector<PlotSeries> series, double end, double span, QString unit);
    // Shows the span seconds up to end.
    void showSpan(double end, double span, QString unit);

    // A series of its own, drawn over those added before it: its index.
    size_t addSeries(QString name);
    // A point of series; usually the newest.
    void append(size_t series, PlotPoint point);
    // Drops the series' points older than at.
    void forgetBefore(size_t series, double at);
    void setStyle(size_t series, const QColor& color, bool shown);
    void setLimits(size_t series, std::optional<double> lower, std::optional<double> upper,
                   double hysteresis);
    void clear();

    [[nodiscard]] const std::vector<PlotSeries>& series() const { return m_series; }
    // The points beyond a limit, over every series shown.
    [[nodiscard]] size_t crossings() const;

    QSize sizeHint() const override { return {520, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bands and lines as last drawn, and what they were drawn for.
    struct Layer {
        QImage image;
        double low = 0.0;
        double high = 0.0;
        double seconds = 0.0; // a pixel column's
        int64_t firstColumn = 0;
        bool valid = false;
    };
    void changedSince(double at);
    void drawLayer(double low, double high, int64_t firstColumn, int columns);
    void drawLayerColumns(int from, int to, double low, double high, int64_t firstColumn);

    QString m_title;
    QString m_unit;
    std::vector<PlotSeries> m_series;
    std::vector<PlotColumns> m_columns; // one per series
    double m_end = 0.0;
    double m_span = 60.0;
    Layer m_layer;
    std::optional<double> m_changedSince; // the oldest time whose drawing changed
};
