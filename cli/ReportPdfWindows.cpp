/*
 * Makes both PDF functions throw one CliError that names the other formats; NotAvailable is
 * [[noreturn]], so neither needs a return value.
 */
#include "ReportPdfProcess.h"

#include "CliError.h"

namespace velqor::cli {

namespace {

[[noreturn]] void NotAvailable() {
    throw CliError(EXIT_OUTPUT,
                   "report --pdf is not available on Windows yet; use --csv or --json");
}

} // namespace

std::string ReportPdfProgram() {
    NotAvailable();
}

std::string DrawReportPdf(const std::string&, const std::string&) {
    NotAvailable();
}

} // namespace velqor::cli
