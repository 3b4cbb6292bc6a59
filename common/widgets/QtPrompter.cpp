/*
 * Carries out Prompter requests with the standard Qt dialogs, each modal over m_parent. An empty
 * title becomes the application name. Message texts show as plain text with their line breaks made
 * uniform. Every question that can be cancelled returns nullopt on cancel. Fonts and colours are
 * converted between the settings form (a style bit mask, a 0x00BBGGRR integer) and QFont and
 * QColor.
 */
#include "common/widgets/QtPrompter.h"

#include "common/widgets/ColourRef.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
// Texts carry names the operator typed, often inside "<...>" ("Group <Center> delete ?");
// they are shown as written, never taken for markup.
QString boxText(const QString &text)
{
    QString out = text;
    // CR LF is replaced first so it becomes one line break, not two; a lone CR left over becomes
    // LF. Example: "a\r\nb" gives "a\nb".
    out.replace("\r\n", "\n");
    out.replace('\r', '\n');
    return out;
}

QString caption(const QString &title)
{
    return title.isEmpty() ? QApplication::applicationName() : title;
}
} // namespace

void QtPrompter::message(Box box, const QString &text, const QString &title)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box) {
    case Box::Plain: icon = QMessageBox::NoIcon; break;
    case Box::Warning: icon = QMessageBox::Warning; break;
    case Box::Information: icon = QMessageBox::Information; break;
    case Box::Error: icon = QMessageBox::Critical; break;
    }
    QMessageBox dialog(icon, caption(title), boxText(text), QMessageBox::Ok, m_parent);
    // Plain text keeps a name such as "<Center>" visible instead of letting it be read as a tag.
    dialog.setTextFormat(Qt::PlainText);
    dialog.exec();
}

bool QtPrompter::confirm(const QString &text, const QString &title)
{
    QMessageBox dialog(QMessageBox::Question, caption(title), boxText(text), QMessageBox::Yes | QMessageBox::No,
                       m_parent);
    dialog.setTextFormat(Qt::PlainText);
    // Pressing Enter answers No.
    dialog.setDefaultButton(QMessageBox::No);
    return dialog.exec() == QMessageBox::Yes;
}

std::optional<QString> QtPrompter::inputText(const QString &title, const QString &label, const QString &initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, caption(title), label, QLineEdit::Normal, initial, &ok);
    // Only a cancel gives nullopt; an accepted empty field gives an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtPrompter::openFileName(const QString &title, const QString &folder, const QString &filter)
{
    const QString name = QFileDialog::getOpenFileName(m_parent, caption(title), folder, filter);
    // The file dialogs return an empty name when cancelled, so an empty name means no choice.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> QtPrompter::saveFileName(const QString &title, const QString &suggestedPath, const QString &filter)
{
    const QString name = QFileDialog::getSaveFileName(m_parent, caption(title), suggestedPath, filter);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<FontChoice> QtPrompter::chooseFont(const FontChoice &initial)
{
    // A size of 0 or below becomes 10 points.
    QFont font(initial.family, initial.pointSize > 0 ? initial.pointSize : 10);
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out, so 5 means bold and underlined. The
    // same layout is built back below.
    font.setBold(initial.style & 1);
    font.setItalic(initial.style & 2);
    font.setUnderline(initial.style & 4);
    font.setStrikeOut(initial.style & 8);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, m_parent);
    if (!ok)
        return std::nullopt;
    FontChoice out;
    out.family = chosen.family();
    out.pointSize = chosen.pointSize();
    out.style = (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) | (chosen.underline() ? 4 : 0)
        | (chosen.strikeOut() ? 8 : 0);
    return out;
}

std::optional<quint32> QtPrompter::chooseColour(quint32 initial)
{
    const QColor chosen = QColorDialog::getColor(ColourRef::toColor(initial), m_parent);
    // The colour dialog gives an invalid colour when cancelled.
    if (!chosen.isValid())
        return std::nullopt;
    // Stored as 0x00BBGGRR; the alpha channel is dropped.
    return ColourRef::fromColor(chosen);
}
