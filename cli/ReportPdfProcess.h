#pragma once
// The report's PDF is drawn by velqor-report-pdf, a program installed with
// velqorctl in the package's own library folder: only it loads Qt's GUI
// library and the fonts, so that every other command starts without them.

#include <string>

namespace velqor::cli {

// Where velqor-report-pdf is, found from velqorctl's own place (never through
// PATH). CliError (EXIT_OUTPUT) when it is not there: asked before anything is
// sent.
std::string ReportPdfProgram();

// The PDF of the report's JSON document, as the program draws it: the document
// on its standard input, the PDF read from its standard output. CliError when
// it cannot be run or fails (its own message is on standard error).
std::string DrawReportPdf(const std::string& program, const std::string& reportJson);

} // namespace velqor::cli
