#pragma once

#include "common/Prompter.h"

#include <functional>

// The headless monitor has nobody to ask: messages that would be boxes go to
// standard error and the system log; questions are answered No or Cancel.
class HeadlessPrompter final : public Prompter {
public:
    std::function<void(const QString &)> logLine;

    void message(Box box, const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title = {}) override;
    std::optional<QString> inputText(const QString &title, const QString &label, const QString &initial = {}) override;
    std::optional<QString> openFileName(const QString &title, const QString &folder, const QString &filter) override;
    std::optional<QString> saveFileName(const QString &title, const QString &suggestedPath, const QString &filter) override;
    std::optional<FontChoice> chooseFont(const FontChoice &initial) override;
    std::optional<quint32> chooseColour(quint32 initial) override;

private:
    void tell(const QString &text);
};
