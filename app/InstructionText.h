#pragma once
// What the information area shows at start-up (UTF-8; 264 bytes in code page 936),
// translated in the window's context.

#include <QtGlobal>

inline constexpr const char* INSTRUCTION_TEXT = QT_TRANSLATE_NOOP(
    "MainWindow",
    "单击\"搜索\"按钮搜索设备，设备出现在设备列表后，双击设备更新信息到右边信息框中修改参数后，"
    "点击\"配置参数\"按钮，设备将保存参数并自动重启\r\n"
    "注意事项:\r\n"
    "1、确保软件与设备在同一局域网内\r\n"
    "2、请确定当前PC只使用一个网卡\r\n"
    "3、请按照 搜索->双击选中并读取->配置参数 的步骤来操作\r\n");
