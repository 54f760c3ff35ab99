/*
 * Implements korvel::Prompts for tests without showing anything. Each call appends a kind and text
 * pair to shown, and the three confirm calls also take their answer from the front of script. Once
 * script runs out, each confirm call falls back to its own default. Tests fill script before the
 * code under test asks, then read shown or texts() afterwards; clear() empties shown but leaves
 * script.
 */
#pragma once
// Prompts that record every text and answer from a script (default: Yes/OK).
#include "Prompts.h"
#include "TestUtil.h"
#include <QStringList>
#include <deque>

namespace korvel::test {

class RecordingPrompts : public korvel::Prompts {
public:
    struct Shown { QString kind, text; };
    std::vector<Shown> shown;
    std::deque<Answer> script; // answers for the confirm calls, in order

    void warning(const QString &t) override { shown.push_back({"warning", t}); }
    void information(const QString &t) override { shown.push_back({"information", t}); }
    void error(const QString &t) override { shown.push_back({"error", t}); }
    // Yes and Ok both count as true, so a scripted No or Cancel is the only way to get false.
    bool confirmYesNo(const QString &t) override
    {
        shown.push_back({"confirm", t});
        const Answer a = next(Answer::Yes);
        return a == Answer::Yes || a == Answer::Ok;
    }
    Answer confirmYesNoCancel(const QString &t) override
    {
        shown.push_back({"confirm", t});
        return next(Answer::Yes);
    }
    bool confirmOkCancel(const QString &t) override
    {
        shown.push_back({"confirm", t});
        const Answer a = next(Answer::Ok);
        return a == Answer::Yes || a == Answer::Ok;
    }
    QStringList texts() const
    {
        QStringList l;
        for (const auto &s : shown) l << s.text;
        return l;
    }
    void clear() { shown.clear(); }

private:
    // Each scripted answer is used up by exactly one confirm call, whichever of the three asks.
    Answer next(Answer def)
    {
        if (script.empty()) return def;
        Answer a = script.front();
        script.pop_front();
        return a;
    }
};

} // namespace korvel::test
