#pragma once
// One Modbus-TCP check of one server: connect, read registers once, close.
// It only ever reads (function 3 or 4); nothing here can write a register.
//
// Every way it can end is an ending with the time it took, so a front end can
// word each one truthfully: an exception still proves that a server answers
// for the unit id, a wrong answer says which field differed.

#include "Sockets.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velqor::modbus {

enum class Function : uint8_t {
    ReadHolding = 3, // holding registers
    ReadInput = 4,   // input registers
};

inline constexpr uint16_t DEFAULT_PORT = 502;
// The most registers one read may ask for.
inline constexpr uint16_t MAX_READ_COUNT = 125;
inline constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{2000};

struct CheckRequest {
    std::string host; // dotted IPv4 address
    uint16_t port = DEFAULT_PORT;
    uint8_t unit = 1;
    Function function = Function::ReadHolding;
    uint16_t address = 0;
    uint16_t count = 1; // 1 to MAX_READ_COUNT, address + count at most 65536
    // For the connection, and again for the answer once the request is sent.
    std::chrono::milliseconds timeout = DEFAULT_TIMEOUT;

    bool operator==(const CheckRequest&) const = default;
};

enum class CheckEnding {
    Answers,       // a response for our transaction, unit id and function: values
    Exception,     // an exception response for our unit id and function: exception
    Refused,       // nothing listens at the port (ECONNREFUSED)
    NoAnswer,      // connected, but no whole answer within the time-out
    ConnectFailed, // no connection for another reason (error), time-out included
    Closed,        // the server closed the connection (or reset it) without answering
    WrongAnswer,   // an answer, but not to this request: wrong says which field
    Invalid,       // the request cannot be sent: bad host, count or range (nothing sent)
};

// Which field of an answer did not match the request (WrongAnswer).
enum class WrongField {
    None,
    Transaction, // another transaction id (gotTransaction)
    Protocol,    // a protocol id other than 0
    Unit,        // another unit id (gotUnit)
    Function,    // another function code (gotFunction)
    Length,      // the length field, byte count or register count does not fit the request
    Exception,   // an exception response with code 0, which is no exception
};

// Modbus exception codes, as the standard names them.
enum ExceptionCode : uint8_t {
    ILLEGAL_FUNCTION = 1,
    ILLEGAL_DATA_ADDRESS = 2,
    ILLEGAL_DATA_VALUE = 3,
    SERVER_DEVICE_FAILURE = 4,
    ACKNOWLEDGE = 5,
    SERVER_DEVICE_BUSY = 6,
    MEMORY_PARITY_ERROR = 8,
    GATEWAY_PATH_UNAVAILABLE = 10,
    GATEWAY_TARGET_NO_RESPONSE = 11,
};

struct CheckResult {
    CheckEnding ending = CheckEnding::NoAnswer;
    std::chrono::microseconds took{0}; // from the start of the connect to the ending
    std::vector<uint16_t> values;      // Answers: count registers from address
    uint8_t exception = 0;             // Exception: its code (ExceptionCode)
    int error = 0; // Refused, ConnectFailed, Closed, NoAnswer: errno (net::LastSocketError)
    WrongField wrong = WrongField::None;
    uint16_t gotTransaction = 0; // WrongAnswer: what came
    uint8_t gotUnit = 0;
    uint8_t gotFunction = 0;

    // A server answered for this unit id: with values or with an exception.
    [[nodiscard]] bool answers() const {
        return ending == CheckEnding::Answers || ending == CheckEnding::Exception;
    }
    bool operator==(const CheckResult&) const = default;
};

// Runs one check; blocks for at most about twice the request's time-out.
// stopFd, when not net::NO_SOCKET, is a signal (net::WakeSignal's handle) that
// turns readable to end the check early; the result is then of no use.
[[nodiscard]] CheckResult CheckModbus(const CheckRequest& request,
                                      net::SocketHandle stopFd = net::NO_SOCKET);

// Whether the request can be sent: a dotted IPv4 host, a count of 1 to
// MAX_READ_COUNT within the 65,536 registers, a time-out above zero.
[[nodiscard]] bool ValidRequest(const CheckRequest& request);

} // namespace velqor::modbus
