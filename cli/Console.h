#pragma once
// What velqorctl needs of its console and process, the platform's way: whether
// a standard stream is a terminal, interrupts (Ctrl+C, a closed terminal) and
// the machine's name.

#include <string>

namespace velqor::cli {

enum class StandardStream { Input, Output, Error };

bool IsTerminal(StandardStream stream);

// Calls onInterrupt (which only sets a flag) on Ctrl+C, a termination request
// or a closed terminal, instead of ending the process.
void OnInterrupt(void (*onInterrupt)());

// The machine's own name, in UTF-8; empty when the system does not say.
std::string MachineName();

} // namespace velqor::cli
