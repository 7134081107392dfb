#pragma once
// Records what a socket raised, so a test can wait for the outcome and check that nothing follows it.
#include "net/HTTPSocket.h"

#include "tests/support/TestSupport.h"

struct SocketEvents {
    struct Event {
        bool page = false;
        int status = 0;    // pages
        int code = 0;      // errors
        QByteArray content;
        QString message;
    };
    QList<Event> events;

    explicit SocketEvents(HTTPSocket* socket)
    {
        QObject::connect(socket, &HTTPSocket::PageReceived, socket,
                         [this](const QString&, int status, const HTTPSocket::Headers&, const QByteArray& content) {
                             events.append({true, status, 0, content, {}});
                         });
        QObject::connect(socket, &HTTPSocket::Error, socket, [this](int code, const QString& message) {
            events.append({false, 0, code, {}, message});
        });
    }

    // Runs the event loop for at most ms, until count events arrived.
    bool waitFor(int count, int ms)
    {
        return TestSupport::waitUntil([&] { return events.size() >= count; }, ms);
    }
    // Runs the event loop for ms and reports whether the count stayed as it was.
    bool stillAfter(int ms)
    {
        const qsizetype before = events.size();
        waitFor(int(before) + 1, ms);
        return events.size() == before;
    }
};
