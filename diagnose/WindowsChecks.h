#pragma once
// doctor's words on Windows for what it reads on Linux from tools Windows does
// not have. Plain text, no Windows call: the same on every platform.

#include "Doctor.h"

#include <string>

namespace velqor::diagnose {

// The command that lets the modules' replies in through Windows Firewall on one
// profile (private: the network a technician marks as trusted), for an
// administrator's command prompt.
std::string WindowsFirewallRule();

Check WindowsRoutesCheck();
Check WindowsFirewallCheck();
Check WindowsRpFilterCheck();
// The port check, with netstat named for who holds the port.
Check WindowsPortCheck(const std::vector<net::NetFailure>& failures, const FailureWords& words);

} // namespace velqor::diagnose
