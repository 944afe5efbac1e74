#pragma once

// PDF files made on the spot for the tests and benchmarks: Letter pages of
// text lines in the standard Helvetica faces (no font file needed).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quillmar::testing {

struct RawLine {
    QString text; // Latin-1 characters only
    double x = 72;
    double y = 700; // baseline, from the page's bottom
    double size = 10;
    bool bold = false;
};

struct RawPage {
    QList<RawLine> lines;
    double width = 612;
    double height = 792;
};

struct RawDocument {
    QList<RawPage> pages;
    std::optional<QString> title;
    std::optional<QString> author;
};

QByteArray rawPDF(const RawDocument& document);

// A page of body lines from the top down, 14 points apart.
RawPage textPage(const QStringList& lines, double size = 10);

// Where the fixtures made by make_fixtures.py lie.
QString pdfFixture(const QString& name);

} // namespace quillmar::testing
