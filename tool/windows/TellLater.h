#pragma once

#include "common/Prompter.h"

#include <QObject>

// Shows a box once the event at hand has been handled, never inside it. A box runs an
// event loop of its own: shown while a datagram is being handled, the socket would hand
// over the next datagrams before this one is done. Nothing is shown when `context` is
// gone by then.
inline void tellLater(QObject *context, Prompter &prompter, Prompter::Box box, const QString &text)
{
    QMetaObject::invokeMethod(
        context, [&prompter, box, text] { prompter.message(box, text); }, Qt::QueuedConnection);
}
