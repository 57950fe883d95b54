/*
 * Asks for confirmation on standard error and accepts only a clear yes from standard input.
 * AskOnTerminal returns normally when the change may go on and throws otherwise, so it must be
 * called before anything is sent.
 */
#include "TerminalQuestion.h"

#include "CliError.h"
#include "Console.h"

#include <cctype>
#include <iostream>

namespace velqor::cli {

bool AnsweredYes(std::string_view answer) {
    // The casts to unsigned char are needed because isspace and tolower are undefined for negative
    // values other than EOF.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!answer.empty() && blank(answer.front()))
        answer.remove_prefix(1);
    while (!answer.empty() && blank(answer.back()))
        answer.remove_suffix(1);
    std::string lower(answer);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole word must match: " YES " passes, while "yeah" and an empty line do not.
    return lower == "y" || lower == "yes";
}

void AskOnTerminal(const std::string& question, bool yes) {
    if (yes || !IsTerminal(StandardStream::Input))
        return;
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        std::cerr << "\n"; // the prompt's line ends before the error's
        throw CliError(EXIT_NOT_CONFIRMED,
                       "no answer given; nothing sent (--yes skips the question)");
    }
    if (!AnsweredYes(answer))
        throw CliError(EXIT_NOT_CONFIRMED,
                       "not confirmed (only y or yes goes on); nothing sent (--yes skips the "
                       "question)");
}

} // namespace velqor::cli
