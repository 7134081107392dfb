/*
 * Sends dialog requests to a recording provider instead of a user. Answers are queued first, each
 * request takes the one of its kind, and what was asked is kept in shown for inspection. With
 * nothing queued, a message box gives back its own default choice and a file request an empty
 * path.
 */
#include "platform/Dialogs.h"

#include <QtTest>

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void recordsAndAnswersFromQueue();
    void defaultAnswerWhenQueueEmpty();
};

void TestDialogs::recordsAndAnswersFromQueue()
{
    Dialogs::ScopedRecordingDialogs rec;
    rec->setNextAnswer(Dialogs::Choice::Alternate);
    rec->setNextFile(QStringLiteral("/tmp/x.kvcs"));
    Dialogs::MessageBox box;
    box.title = QStringLiteral("T");
    box.message = QStringLiteral("<b>not bold</b>");
    QCOMPARE(Dialogs::showMessage(nullptr, box), Dialogs::Choice::Alternate);
    Dialogs::FileRequest req;
    req.mode = Dialogs::FileMode::Save;
    QCOMPARE(Dialogs::chooseFile(nullptr, req), QStringLiteral("/tmp/x.kvcs"));
    QCOMPARE(rec->shown.size(), 2);
    QCOMPARE(rec->shown[0].message.message, QStringLiteral("<b>not bold</b>"));
    // Entries stand in the order of the calls: 0 is the message box, 1 the file request.
    QCOMPARE(rec->shown[1].kind, Dialogs::Shown::File);
    QCOMPARE(rec->shown[1].file.mode, Dialogs::FileMode::Save);
}

void TestDialogs::defaultAnswerWhenQueueEmpty()
{
    Dialogs::ScopedRecordingDialogs rec;
    Dialogs::MessageBox box;
    box.cancelCaption = QStringLiteral("Cancel");
    box.defaultChoice = Dialogs::Choice::Cancel;
    QCOMPARE(Dialogs::showMessage(nullptr, box), Dialogs::Choice::Cancel);
    QVERIFY(Dialogs::chooseFile(nullptr, {}).isEmpty());
}

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"
