// velqor-report-pdf: draws a commissioning report's PDF for velqorctl, which
// installs it beside itself and runs it for `report --pdf` only, so that only
// this program loads Qt's GUI library and the fonts. Reads the report's JSON
// document (as `velqorctl report --json` writes it) on standard input and
// writes the PDF to standard output.
//
// Exit codes: 0 written, 2 the input is no report document, 4 the output
// could not be written or drawn.

#include "ReportPdf.h"

#include "FormatError.h"
#include "InputFile.h"
#include "ReportSheet.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int EXIT_BAD_INPUT = 2;
constexpr int EXIT_OUTPUT = 4;

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char**) {
    if (argc != 1) {
        std::fputs("usage: velqor-report-pdf <REPORT.json >REPORT.pdf\n", stderr);
        return EXIT_BAD_INPUT;
    }
    velqor::formats::ReportSheet sheet;
    try {
        sheet = velqor::formats::ParseReportSheet(
            velqor::formats::ReadCapped(STDIN_FILENO, "standard input"), "standard input");
    } catch (const velqor::formats::FormatError& e) {
        std::fprintf(stderr, "velqor-report-pdf: %s\n", e.text().c_str());
        return EXIT_BAD_INPUT;
    }
    const QByteArray pdf = StandaloneReportPdf(sheet);
    if (pdf.isEmpty()) {
        std::fputs("velqor-report-pdf: the PDF could not be drawn\n", stderr);
        return EXIT_OUTPUT;
    }
    if (!WriteAll(STDOUT_FILENO, pdf.constData(), static_cast<size_t>(pdf.size()))) {
        std::fprintf(stderr, "velqor-report-pdf: cannot write the PDF: %s\n", std::strerror(errno));
        return EXIT_OUTPUT;
    }
    return 0;
}

// Fontconfig keeps its caches for the life of the process; with the sanitizer
// build they would read as leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
