#pragma once
// Tab page 1, "设备参数": reads, shows, edits and writes the chosen module's
// device parameters, through its operations (ops/). The values live in the
// controls and in the chosen module's DeviceParamStore. Each parameter's controls are named after
// its catalogue key (tempUpperEdit, tempUpperLabel, tempUpperRelayCombo).

#include "InputRefusal.h"
#include "PageHost.h"

#include "DeviceParams.h"
#include "ParamBlock.h"
#include "PartOps.h"
#include "ValueRules.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class DevicePage;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class DevicePage : public QWidget {
    Q_OBJECT
public:
    // The host must outlive the page.
    explicit DevicePage(PageHost& host, QWidget* parent = nullptr);
    ~DevicePage() override;

    // Reads the chosen module's device parameters; the information area says how
    // it went.
    void read();

    // Checks every value control; when all are good, copies all thirteen into
    // store. A refused value leaves store untouched.
    [[nodiscard]] std::optional<InputRefusal> controlsToStore(velqor::DeviceParamStore& store);
    // Shows the whole store; untouched values are later written back exactly.
    void storeToControls(const velqor::DeviceParamStore& store);
    // The value controls take input: disabled until the chosen module's
    // parameters are read (what they show before is no module's).
    void setValuesEnabled(bool enabled);

private:
    // One parameter's controls: an edit with its label, or a relay combo.
    struct ParamControls {
        const velqor::DeviceParamInfo* param = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* label = nullptr;
        QComboBox* relay = nullptr;
        // What a float edit shows from the store: its text and the float it came
        // from, so that a value the text cannot carry (not a number, say) still
        // goes back as it came while untouched.
        std::optional<std::pair<QString, float>> shown;
    };

    void onReadClicked();
    void onWriteClicked();
    // "校准...": the calibration assistant of the chosen module.
    void onCalibrateClicked();
    // Writes the module's store with these calibration values; done says whether it took them.
    void writeCalibration(const velqor::Mac& mac, std::optional<float> temperature,
                          std::optional<float> humidity, std::function<void(bool)> done);
    void readEnded(const velqor::Mac& mac, const velqor::ops::Outcome& outcome,
                   const velqor::ops::PartValues& values);
    void writeEnded(const velqor::Mac& mac, const velqor::ops::WriteResult& result);
    // Asks once for every unusual value; true when the user goes on.
    bool confirmUnusual(const velqor::ops::Findings& findings);
    QPushButton* m_calibrateButton = nullptr;

    PageHost& m_host;
    std::unique_ptr<Ui::DevicePage> m_ui;
    std::vector<ParamControls> m_controls; // in catalogue order
    std::unique_ptr<velqor::ops::ReadOp> m_read;
    std::unique_ptr<velqor::ops::WriteOp> m_write;
};
