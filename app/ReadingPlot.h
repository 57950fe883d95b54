#pragma once
// A small plot of one quantity over time: a line per module, the module's
// limits as bands (the hysteresis inside each limit), and a mark where readings
// are beyond a limit (one every few pixels). Painted with QPainter; no chart
// library.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

struct PlotPoint {
    double at = 0.0; // seconds since the epoch
    double value = 0.0;
};

struct PlotSeries {
    QString name;
    QColor color;
    std::vector<PlotPoint> points; // oldest first
    std::optional<double> lower;   // the limits, once known
    std::optional<double> upper;
    double hysteresis = 0.0;
};

class ReadingPlot : public QWidget {
    Q_OBJECT
public:
    explicit ReadingPlot(QString title, QWidget* parent = nullptr);

    // Shows the span seconds up to end.
    void plot(std::vector<PlotSeries> series, double end, double span, QString unit);
    [[nodiscard]] const std::vector<PlotSeries>& series() const { return m_series; }
    // The points drawn beyond a limit, over every series.
    [[nodiscard]] size_t crossings() const;

    QSize sizeHint() const override { return {520, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_unit;
    std::vector<PlotSeries> m_series;
    double m_end = 0.0;
    double m_span = 60.0;
};
