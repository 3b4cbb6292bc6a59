#pragma once

#include <QString>
#include <QTextStream>

// One line on a terminal that is drawn again and again in place (progress), and wiped
// before other output goes to the same terminal.
class StatusLine {
public:
    explicit StatusLine(QTextStream &stream) : m_stream(stream) {}

    // Whether the stream writes to a terminal (where a redrawn line makes sense).
    static bool isTerminal(const QTextStream &stream);

    void draw(const QString &line);
    // Blanks the line and puts the cursor at its start.
    void wipe();
    // Ends the line so that what follows starts on its own.
    void finish();
    bool isDrawn() const { return m_drawn; }

private:
    QTextStream &m_stream;
    int m_width = 0;
    bool m_drawn = false;
};
