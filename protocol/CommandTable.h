#pragma once
// The command catalogue: every command code the configuration protocol knows,
// what it is called and what its frames carry.

#include <array>
#include <cstdint>
#include <string_view>

namespace velqor {

inline constexpr uint8_t CMD_SEARCH = 0x02;
inline constexpr uint8_t CMD_READ_NET = 0x03;
inline constexpr uint8_t CMD_WRITE_NET = 0x04;
inline constexpr uint8_t CMD_FACTORY_RESET = 0x06;
inline constexpr uint8_t CMD_DEVICE_PARAMS = 0x09;
inline constexpr uint8_t CMD_WRITE_MAC = 0x0F;

struct CommandInfo {
    uint8_t code;
    std::string_view name; // as the monitor and the logs show it
    // The request's payload begins with the MAC of the module it addresses.
    bool addressesModule;
    // The tool takes something from the reply (the others only refresh the window).
    bool replyDecoded;
};

inline constexpr std::array<CommandInfo, 6> COMMANDS{{
    {CMD_SEARCH, "search", false, true},
    {CMD_READ_NET, "read-net", true, true},
    {CMD_WRITE_NET, "write-net", true, true},
    {CMD_FACTORY_RESET, "factory-reset", true, false},
    {CMD_DEVICE_PARAMS, "device-params", true, true},
    {CMD_WRITE_MAC, "write-mac", true, false},
}};

// The catalogue's entry for a code; nullptr for a code it does not hold.
constexpr const CommandInfo* FindCommand(uint8_t code) {
    for (const CommandInfo& command : COMMANDS)
        if (command.code == code)
            return &command;
    return nullptr;
}

// The command's name, or "unknown".
constexpr std::string_view CommandName(uint8_t code) {
    const CommandInfo* command = FindCommand(code);
    return command ? command->name : "unknown";
}

} // namespace velqor
