#pragma once
// How an operation on a module ended, as facts: the front ends turn these into
// their own texts. No text here.

#include "Discovery.h"
#include "Mac.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velqor::ops {

enum class Ending {
    Done,         // confirmed: read back, or heard in a search
    Failed,       // refused, read back other values, or answers that disagree
    NotConfirmed, // nothing answered at all: it may or may not have been taken
};

enum class Failure {
    None,
    NoReply,         // no answer after every attempt
    SharedMac,       // answers for the MAC disagree: two modules share it, or a forger
    Refused,         // the module answered the write with a status other than 1
    ReadBackDiffers, // the read-back holds other values (fields names them)
    PartialParams,   // the module did not report every device parameter (fields)
    OldMacAnswers,   // after a MAC write the module still answers with its old MAC
    NewMacTaken,     // another module already has the new MAC (other)
    NewMacTwice,     // after a MAC write two modules answer with the new MAC (other)
    Superseded,      // a search of someone else's took over the one this waited for
    Stopped,         // its owner stopped it
};

// Which exchange of an operation it was in when it ended.
enum class Step { Read, Write, ReadBack, Search, Confirm };

struct Outcome {
    Ending ending = Ending::Done;
    Failure failure = Failure::None;
    Step step = Step::Read;
    uint8_t status = 0;               // Refused: the status the module sent
    std::vector<std::string> fields;  // ReadBackDiffers, PartialParams, SharedMac: record keys
    std::optional<DeviceEntry> other; // NewMacTaken, NewMacTwice: the other module

    [[nodiscard]] bool done() const { return ending == Ending::Done; }

    static Outcome Fail(Failure failure, Step step) {
        return {Ending::Failed, failure, step, 0, {}, std::nullopt};
    }
    static Outcome Unconfirmed(Step step) {
        return {Ending::NotConfirmed, Failure::NoReply, step, 0, {}, std::nullopt};
    }
};

} // namespace velqor::ops
