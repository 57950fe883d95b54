#pragma once
// How widgets placed at absolute positions follow their window's size: at the
// smallest size each is where its form put it, and each of its edges moves by a
// share of the extra width or height (0: stays, 1: moves with the right or
// bottom edge of the window).

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

class WindowStretch {
public:
    struct Edges {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };

    // Remembers the widget's geometry now as its place at the smallest size.
    void add(QWidget* widget, Edges edges);
    // Places every widget for a window this much larger than its smallest size.
    void apply(QSize extra) const;

private:
    struct Item {
        QPointer<QWidget> widget;
        QRect base;
        Edges edges;
    };
    std::vector<Item> m_items;
};
