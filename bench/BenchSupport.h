#pragma once
// What the window benchmarks share: boxes that print instead of waiting for a
// click, and the process's peak memory.

#include "MessageBoxes.h"

#include <cstdio>
#include <functional>
#include <sys/resource.h>

class PrintedBoxes : public MessageBoxes {
public:
    void open(QWidget*, const QString& caption, const QString& text, Icon,
              std::function<void()> onClosed) override {
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
        onClosed();
    }
    bool ask(QWidget*, const QString&, const QString&) override { return false; }
};

inline long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
