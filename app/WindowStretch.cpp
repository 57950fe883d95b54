/*
 * Computes each place from the remembered geometry, not the current one, so rounding does not add
 * up over many resizes. add() must therefore run before the widget is first moved.
 */
#include "WindowStretch.h"

#include <algorithm>
#include <cmath>

namespace {

// A window below its smallest size counts as no extra; 101 extra at a share of 0.5 gives 50.
int Share(int extra, double share) {
    return static_cast<int>(std::floor(std::max(extra, 0) * share));
}

} // namespace

void WindowStretch::add(QWidget* widget, Edges edges) {
    m_items.push_back(Item{widget, widget->geometry(), edges});
}

void WindowStretch::apply(QSize extra) const {
    for (const Item& item : m_items) {
        if (!item.widget)
            continue;
        const QRect& b = item.base;
        const int left = b.left() + Share(extra.width(), item.edges.left);
        const int top = b.top() + Share(extra.height(), item.edges.top);
        // Left plus width, as QRect::right() is one less. Left 10, width 100, shares 0 and 1,
        // extra 50: the edges are 10 and 160, the width 150.
        const int right = b.left() + b.width() + Share(extra.width(), item.edges.right);
        const int bottom = b.top() + b.height() + Share(extra.height(), item.edges.bottom);
        item.widget->setGeometry(left, top, right - left, bottom - top);
    }
}
