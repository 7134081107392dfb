#pragma once
// Runs `xmllint --noout` on a file: true when xmllint accepts it as well-formed XML.
#include <QProcess>
#include <QString>

inline bool xmllintAccepts(const QString& path, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        if (output)
            *output = QStringLiteral("xmllint did not finish");
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
