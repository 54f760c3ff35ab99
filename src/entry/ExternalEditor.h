#pragma once
// The external editor of the entry window's multi-line fields: which program
// edits the scratch file, and the file's text in both directions. QtCore only.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace korvel {

struct ExternalEditor {
    enum class Kind {
        None,    // nothing found to edit with
        Program, // runs until the editing is done (the chosen path, $VISUAL, $EDITOR)
        Desktop, // the desktop's opener (xdg-open): hands the file on and returns at once
    };
    Kind kind = Kind::None;
    QString program;
    QStringList arguments; // given before the file
};

// The editor for the `Edit` setting: a path the user chose runs as it is;
// an empty setting, or the old default "NOTEPAD.EXE" where there is no such
// program, means $VISUAL, then $EDITOR (each may carry arguments), then the
// desktop's opener found on the PATH of `env`.
ExternalEditor chooseExternalEditor(const QString &setting, const QProcessEnvironment &env);
// Whether the `Edit` setting names an editor of its own (not empty, not the
// old default where there is no such program).
bool externalEditorChosen(const QString &setting);

// The scratch file's bytes for a field's text, and the text read back.
// Editors here expect UTF-8 with LF; a file that comes back with a
// byte-order mark is read by it (an editor set to save UTF-16 still works).
QByteArray externalEditorFileBytes(const QString &text);
QString externalEditorText(const QByteArray &bytes);

} // namespace korvel
