#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A font as the settings files keep it: family, size in points and the style
// bits 1 bold, 2 italic, 4 underline, 8 strike-out.
struct FontChoice {
    QString family;
    int pointSize = 0;
    int style = 0;
    bool operator==(const FontChoice &) const = default;
};

// Every question and message box the programs show goes through this interface,
// so windows can be driven by a script in tests. The Qt implementation shows real
// dialogs (common/widgets/QtPrompter).
class Prompter {
public:
    enum class Box { Plain, Warning, Information, Error };

    virtual ~Prompter() = default;

    // A message box with one OK button. "\r" in the text is a line break.
    virtual void message(Box box, const QString &text, const QString &title = {}) = 0;
    // A Yes/No question; true for Yes.
    virtual bool confirm(const QString &text, const QString &title = {}) = 0;
    // An input query; no value when cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &label, const QString &initial = {}) = 0;
    // File dialogs; filter in Qt's form ("Text (*.txt)"); no value when cancelled.
    virtual std::optional<QString> openFileName(const QString &title, const QString &folder, const QString &filter) = 0;
    virtual std::optional<QString> saveFileName(const QString &title, const QString &suggestedPath, const QString &filter) = 0;
    // Font and colour dialogs; colours as 0x00BBGGRR.
    virtual std::optional<FontChoice> chooseFont(const FontChoice &initial) = 0;
    virtual std::optional<quint32> chooseColour(quint32 initial) = 0;
};
