#pragma once
// Tab page 1, "设备参数": reads, shows, edits and writes the chosen module's
// device parameters. The values live in the controls and in the window's
// DeviceParamStore.

#include "InputRefusal.h"

#include "protocol/DeviceParams.h"
#include "protocol/ParamBlock.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace Ui {
class DevicePage;
}
class QComboBox;
class QLabel;
class QLineEdit;

class DevicePage : public QWidget {
    Q_OBJECT
public:
    explicit DevicePage(QWidget* parent = nullptr);
    ~DevicePage() override;

    // A device parameter reply was handled; a completed read is already in store.
    // The window refreshes the information area afterwards.
    void onDeviceParamReply(velqor::DeviceParamReplyKind kind,
                            const velqor::DeviceParamStore& store);

    // Checks every value control; when all are good, copies all thirteen into
    // store. A refused value leaves store untouched.
    std::optional<InputRefusal> controlsToStore(velqor::DeviceParamStore& store);
    // Shows the whole store; untouched values are later written back exactly.
    void storeToControls(const velqor::DeviceParamStore& store);

private:
    struct FloatControl {
        QLineEdit* edit = nullptr;
        QLabel* label = nullptr;
        int32_t id = 0;
    };
    // A value as shown: its text and the float it came from.
    struct ShownValue {
        QString text;
        float value = 0.0f;
    };

    void onReadClicked();
    void onWriteClicked();

    std::unique_ptr<Ui::DevicePage> m_ui;
    velqor::DeviceParamList m_list;
    std::array<FloatControl, 8> m_floats;
    std::array<std::pair<QComboBox*, int32_t>, 4> m_relays;
    // What each float edit shows from the store, so that a value the text cannot
    // carry (not a number, say) still goes back as it came while untouched.
    std::array<std::optional<ShownValue>, 8> m_shown;
};
