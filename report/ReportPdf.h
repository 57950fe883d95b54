#pragma once
// The commissioning report as a PDF: A4, a heading with when, where and with
// what it was made, then a table per module. Texts are the Chinese sources of
// tr(), shown in the language of the translator installed (the window's).

#include "CommissioningReport.h"
#include "ReportSheet.h"

#include <QByteArray>

// The PDF's bytes. A QGuiApplication must exist (fonts).
QByteArray ReportPdf(const velqor::formats::CommissioningReport& report);
QByteArray ReportPdf(const velqor::formats::ReportSheet& report);

// For a program without a window (velqor-report-pdf): makes an offscreen
// application for the call when there is none, renders in English and returns
// the bytes. Runs on the main thread.
QByteArray EnglishReportPdf(const velqor::formats::ReportSheet& report);
