#pragma once
// A typed value that cannot be sent as it stands: the control it came from and
// the line that names it. Nothing is stored or sent when a page refuses a value.

#include <string>

class InfoArea;
class QWidget;

struct InputRefusal {
    QWidget* control = nullptr;
    std::string line; // UTF-8, ending in "\r\n"
};

// Clears the information area, writes the line, refreshes the area and puts the
// focus on the control, so the user sees what to correct and where.
void ReportRefusal(const InputRefusal& refusal, InfoArea& info);
