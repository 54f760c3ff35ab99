#pragma once
// The plug-in host as korvelctl's lookup commands set it up: a scratch
// folder of its own for result files (a running korvel keeps using its
// temp/Temp.dat), the program's proxy, and either the one plug-in given on
// the command line or the folder's own lookup set-up.
#include "Commands.h"
#include "LookupRun.h"
#include "PluginHost.h"

#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <optional>

namespace korvel::cli {

// The progress window as lines on standard error; it is "open" between
// WaitWindowView and WaitWindowClose, and nobody can press stop. A
// plug-in's InportFunc imports into the folder as the window program does.
class HeadlessUi : public HostUi {
public:
    explicit HeadlessUi(Prompts &prompts) : m_prompts(prompts) {}
    void waitWindowView(const QString &caption) override;
    bool waitBarView(int position, int maximum) override;
    void waitWindowClose() override { m_open = false; }
    void inport(const QString &path) override;

private:
    Prompts &m_prompts;
    bool m_open = false;
};

struct CliHost {
    CliHost() : ui(prompts) {}
    ~CliHost();
    QTemporaryDir scratch;
    StderrPrompts prompts;
    HeadlessUi ui;
    QString dataDir;
    // The plug-in named by --plugin; empty: the folder's lookup set-up.
    std::optional<PluginPriorityEntry> chosen;
};

// Sets the host up for `dir`; `plugin` is a path or a file name in DLL/
// (".dll" names the platform library). ExitOk, else the exit code.
int setUpCliHost(CliHost &h, const QString &dir, const QString &plugin);

// DIR CODE... with "--name value" options of `valueOptions` and the flags
// of `flagOptions`; prints a message and returns false on anything else.
struct CodeArgs {
    QString dir;
    QStringList codes;
    QHash<QString, QString> values;
    QSet<QString> flags;
};
bool parseCodeArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions,
                   CodeArgs *parsed);

} // namespace korvel::cli
