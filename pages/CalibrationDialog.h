#pragma once
// "校准": the calibration assistant of the chosen module. It reads N samples
// over Modbus-TCP, shows their mean and spread, takes the reference values the
// technician measured, shows the current and the new calibration values, has
// the device page write them (with read-back, as every write), reads N samples
// again and says whether the module now agrees. The arithmetic and the decision
// are ops/Calibration's; the reads run on a modbus::ReadingPoller's thread, and
// the dialog only takes what ended, on a timer.

#include "Calibration.h"

#include "ReadingPoller.h"
#include "ReadingProfile.h"

#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

class CalibrationDialog : public QDialog {
    Q_OBJECT
public:
    // The calibration values the module holds now.
    struct Current {
        float temperature = 0.0f;
        float humidity = 0.0f;
    };
    // Writes the new values; calls done with whether the module took them (read back).
    using Write =
        std::function<void(std::optional<float> temperature, std::optional<float> humidity,
                           std::function<void(bool)> done)>;

    CalibrationDialog(velqor::modbus::PollTarget target, velqor::formats::ReadingProfile profile,
                      std::chrono::milliseconds period, Current current, Write write,
                      QWidget* parent = nullptr);
    ~CalibrationDialog() override;

    // Samples are being read, or the write waits for its read-back.
    [[nodiscard]] bool busy() const { return m_poller != nullptr || m_writing; }

private:
    enum class Step { Before, After };
    struct Quantity {
        QLineEdit* reference = nullptr;
        QLineEdit* tolerance = nullptr;
        QLabel* result = nullptr;
        std::optional<velqor::ops::SampleStats> before;
        std::optional<float> next;
    };

    void startReading(Step step);
    void takeSamples();
    void endReading(bool complete);
    void showNewValues();
    void onWriteClicked();
    [[nodiscard]] std::optional<double> number(QLineEdit* edit) const;
    QString unit(size_t quantity) const;

    velqor::modbus::PollTarget m_target;
    velqor::formats::ReadingProfile m_profile;
    std::chrono::milliseconds m_period;
    Current m_current;
    Write m_write;

    QSpinBox* m_samples = nullptr;
    QPushButton* m_readButton = nullptr;
    QPushButton* m_writeButton = nullptr;
    QLabel* m_statsLabel = nullptr;
    QLabel* m_valuesLabel = nullptr;
    QLabel* m_resultLabel = nullptr;
    std::array<Quantity, 2> m_quantities; // temperature, humidity

    Step m_step = Step::Before;
    size_t m_wanted = 0;
    size_t m_taken = 0; // samples ended, fresh or not
    std::array<std::vector<double>, 2> m_values;
    QString m_lastWhy;
    bool m_writing = false;
    QTimer* m_timer = nullptr;
    std::unique_ptr<velqor::modbus::ReadingPoller> m_poller;
};
