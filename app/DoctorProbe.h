#pragma once
// What the window's diagnosis runs: velqorctl doctor's checks of this machine
// and a live search, on a thread of the dialog's own, behind a small interface
// so that tests hand in checks of their own.

#include "Doctor.h"

#include <functional>
#include <memory>

class DoctorProbe {
public:
    using Found = std::function<void(velqor::diagnose::Check)>;

    virtual ~DoctorProbe() = default;
    // On a worker thread, once: doctor's checks in order, each handed to found
    // as it is made.
    virtual void run(const Found& found) = 0;
    // Any thread: run() returns soon, without the checks it has not made.
    virtual void stop() = 0;
};

using DoctorProbeMaker = std::function<std::unique_ptr<DoctorProbe>()>;

// The checks of velqorctl doctor on this machine, the live search on an
// exchange of the probe's own (as velqorctl doctor beside the window would).
std::unique_ptr<DoctorProbe> MakeSystemDoctorProbe();
