#include "ExternalEditor.h"
#include "TextFile.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace korvel {

namespace {

// "NOTEPAD.EXE" was written as the default by every earlier version: it
// names no program on this system and stands for "not chosen".
bool isOldDefault(const QString &setting)
{
#ifdef Q_OS_WIN
    Q_UNUSED(setting);
    return false;
#else
    return setting.compare(QStringLiteral("NOTEPAD.EXE"), Qt::CaseInsensitive) == 0;
#endif
}

} // namespace

bool externalEditorChosen(const QString &setting)
{
    const QString chosen = setting.trimmed();
    return !chosen.isEmpty() && !isOldDefault(chosen);
}

ExternalEditor chooseExternalEditor(const QString &setting, const QProcessEnvironment &env)
{
    if (externalEditorChosen(setting))
        return {ExternalEditor::Kind::Program, setting.trimmed(), {}};
    for (const char *name : {"VISUAL", "EDITOR"}) {
        QStringList command = QProcess::splitCommand(env.value(QString::fromLatin1(name)));
        if (command.isEmpty())
            continue;
        const QString program = command.takeFirst();
        return {ExternalEditor::Kind::Program, program, command};
    }
    const QStringList path = env.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    const QString opener = path.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"), path);
    if (!opener.isEmpty())
        return {ExternalEditor::Kind::Desktop, opener, {}};
#ifdef Q_OS_WIN
    return {ExternalEditor::Kind::Program, QStringLiteral("NOTEPAD.EXE"), {}};
#else
    return {};
#endif
}

QByteArray externalEditorFileBytes(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#ifdef Q_OS_WIN
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return encodeText(t, TextEncoding::Utf16LE);
#else
    return t.toUtf8();
#endif
}

QString externalEditorText(const QByteArray &bytes)
{
    QString t;
#ifdef Q_OS_WIN
    t = decodeText(bytes).text;
#else
    const bool marked =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    QStringDecoder utf8(QStringConverter::Utf8);
    if (!marked)
        t = utf8.decode(bytes);
    // Written as UTF-8; a file with a byte-order mark, or saved by an
    // editor in the old code page, is read as the data files are.
    if (marked || utf8.hasError())
        t = decodeText(bytes).text;
#endif
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

} // namespace korvel
