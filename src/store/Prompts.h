#pragma once
// Every message box of the logic layer goes through this interface: windows
// answer with QMessageBox, tests with a scripted recorder.
#include <QString>

namespace korvel {

class Prompts {
public:
    enum class Answer { Ok, Yes, No, Cancel };
    virtual ~Prompts() = default;
    virtual void warning(const QString &text) = 0;
    virtual void information(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
    virtual bool confirmYesNo(const QString &text) = 0;           // true = Yes
    virtual Answer confirmYesNoCancel(const QString &text) = 0;
    virtual bool confirmOkCancel(const QString &text) = 0;         // true = OK
};

// Answers every question with a fixed reply and forgets the texts; for
// batch use (korvelctl) where nobody can answer.
class SilentPrompts : public Prompts {
public:
    void warning(const QString &) override {}
    void information(const QString &) override {}
    void error(const QString &) override {}
    bool confirmYesNo(const QString &) override { return true; }
    Answer confirmYesNoCancel(const QString &) override { return Answer::Yes; }
    bool confirmOkCancel(const QString &) override { return true; }
};

} // namespace korvel
