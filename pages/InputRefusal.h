#pragma once
// A typed value that cannot be sent as it stands: the control it came from, the
// line that names it and the rule it breaks. Nothing is stored or sent when a
// page refuses a value.

#include "ValueRules.h"

#include <optional>
#include <string>
#include <utility>

class InfoArea;
class QWidget;

struct InputRefusal {
    InputRefusal(QWidget* refused, std::string text,
                 std::optional<velqor::ops::TypedRule> broken = std::nullopt)
        : control(refused), line(std::move(text)), rule(broken) {}

    QWidget* control = nullptr;
    std::string line; // UTF-8, ending in "\r\n"
    // The rule the typed text breaks: a second line says what is allowed.
    std::optional<velqor::ops::TypedRule> rule;
};

// Clears the information area, writes the line (and what is allowed), refreshes
// the area and puts the focus on the control, so the user sees what to correct
// and where. Once the control's text follows the rule, the lines leave the
// area, unless something else has been written there meanwhile.
void ReportRefusal(const InputRefusal& refusal, InfoArea& info);
