// Turns a manual written in Markdown (with its screenshots) into a PDF at build time.
//   make_manual INPUT.md OUTPUT.pdf --title TITLE --font FAMILY
// The font must be installed: a manual set in a fallback font is refused, so the
// Korean manual never ships with missing glyphs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <cstdio>
#include <utility>
#include <vector>

namespace {
// Widest a screenshot is printed, in the document's 96-per-inch units: the text width of
// an A4 page with the writer's 10 mm margins and the 2 cm margins the document adds.
constexpr double widestImage = 540;

int fail(const QString &text)
{
    std::fprintf(stderr, "make_manual: %s\n", qPrintable(text));
    return 1;
}

// Loads every image the text names from the manual's folder and scales it down to the
// page's text width; a missing image is an error, not a silent hole in the manual.
bool placeImages(QTextDocument &doc, const QDir &folder)
{
    std::vector<std::pair<int, int>> spans;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                spans.emplace_back(it.fragment().position(), it.fragment().length());
    for (const auto &[position, length] : spans) {
        QTextCursor cursor(&doc);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextImageFormat format = cursor.charFormat().toImageFormat();
        const QString file = folder.filePath(format.name());
        const QImage image(file);
        if (image.isNull()) {
            fail("cannot read the image " + file);
            return false;
        }
        doc.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
        const double scale = std::min(1.0, widestImage / image.width());
        format.setWidth(image.width() * scale);
        format.setHeight(image.height() * scale);
        cursor.setCharFormat(format);
        // A screenshot stands centred in its own paragraph, with air above and below.
        QTextBlockFormat block = cursor.blockFormat();
        block.setAlignment(Qt::AlignHCenter);
        block.setTopMargin(6);
        block.setBottomMargin(10);
        cursor.setBlockFormat(block);
    }
    return true;
}

// Tables read better with thin rules, some padding and a shaded heading row.
void styleTables(QTextFrame *frame)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorderCollapse(true);
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(150, 150, 150));
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setBottomMargin(8);
            table->setFormat(format);
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(0, column);
                QTextCharFormat heading = cell.format();
                heading.setBackground(QColor(232, 236, 241));
                cell.setFormat(heading);
            }
        }
        styleTables(child);
    }
}
} // namespace

int main(int argc, char **argv)
{
    // Text layout needs a font database, not a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    QString input, output, title, family;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--title" && i + 1 < args.size())
            title = args[++i];
        else if (args[i] == "--font" && i + 1 < args.size())
            family = args[++i];
        else if (input.isEmpty())
            input = args[i];
        else if (output.isEmpty())
            output = args[i];
        else
            return fail("unexpected argument " + args[i]);
    }
    if (input.isEmpty() || output.isEmpty() || family.isEmpty())
        return fail("usage: make_manual INPUT.md OUTPUT.pdf --title TITLE --font FAMILY");

    QFile source(input);
    if (!source.open(QIODevice::ReadOnly))
        return fail("cannot read " + input + ": " + source.errorString());
    const QString markdown = QString::fromUtf8(source.readAll());

    const QFont font(family, 10);
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)
        || QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        return fail("the font " + family + " is not installed");

    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown);
    if (!placeImages(doc, QFileInfo(input).absoluteDir()))
        return 1;
    styleTables(doc.rootFrame());

    QPdfWriter pdf(output);
    pdf.setTitle(title);
    pdf.setCreator("Corvanel manual generator");
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    // Without a page size of its own the document is laid out on the writer's pages,
    // with page numbers at the foot of each.
    doc.print(&pdf);
    if (!QFileInfo(output).isFile() || QFileInfo(output).size() == 0)
        return fail("cannot write " + output);
    return 0;
}
