#pragma once
// The commissioning report as a PDF a customer signs: A4, a first page with the
// site, customer, technician, time, computer and tool and a summary table of
// every module, then a block per module (never split across pages), signature
// lines at the end and "1 / N" on every page. Texts are the Chinese sources of
// tr(), shown in the language of the translator installed (the window's).
// Every text from a module or the user is drawn as plain text.

#include "CommissioningReport.h"
#include "ReportSheet.h"

#include <QByteArray>

#include <string>

// The PDF's bytes. A QGuiApplication must exist (fonts).
QByteArray ReportPdf(const velqor::formats::CommissioningReport& report);
QByteArray ReportPdf(const velqor::formats::ReportSheet& report);

// For a program without a window (velqor-report-pdf): makes an offscreen application
// for the call when there is none, renders in the report's language and
// returns the bytes. Runs on the main thread.
QByteArray StandaloneReportPdf(const velqor::formats::ReportSheet& report);

// The language ReportPdf draws in now: "en" when an English translator is
// installed, else "zh".
std::string ReportPdfLanguage();
