/*
 * Asks for a name and a folder to register as a data folder. Browse fills the folder field. Add
 * passes the home folder, both fields and the prompts to addDataDir, and closes with accept only
 * when the result is Added, so any other result leaves the fields in place for another try. Cancel
 * rejects.
 */
#include "TfrmDataDir.h"
#include "DataDirs.h"
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvel {

TfrmDataDir::TfrmDataDir(const QString &homeDir, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_homeDir(homeDir), m_prompts(prompts)
{
    setObjectName(QStringLiteral("frmDataDir"));
    setWindowTitle(QStringLiteral("データフォルダ追加"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtDataName"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("txtDataSavePash"));
    auto *browse = new QPushButton(QStringLiteral("参照"), this);
    browse->setObjectName(QStringLiteral("btnReference"));
    auto *add = new QPushButton(QStringLiteral("追加(&S)"), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    // Pressing Enter in a field presses Add.
    add->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&X)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("データ名"), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("保存場所"), this), 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(browse, 1, 2);
    // Keeps the path field at least 280 pixels wide; the name field spans this column and the
    // browse column.
    grid->setColumnMinimumWidth(1, 280);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &TfrmDataDir::btnBrowseClick);
    connect(add, &QPushButton::clicked, this, &TfrmDataDir::btnAddClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDataDir::btnBrowseClick()
{
    // The chooser opens at the home folder; a cancelled choice returns an empty string, which
    // leaves the field as it was.
    const QString dir = QFileDialog::getExistingDirectory(
        this, QStringLiteral("データを保存するフォルダを指定"), m_homeDir,
        QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        m_path->setText(dir);
}

void TfrmDataDir::btnAddClick()
{
    if (addDataDir(m_homeDir, m_name->text(), m_path->text(), m_prompts) == AddDataDirResult::Added)
        accept();
}

} // namespace korvel
